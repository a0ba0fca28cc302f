// The report as one self-contained HTML page: inline CSS and SVG, no script, nothing
// fetched, so it opens offline in any browser.
#pragma once

#include <string>

#include "tools/report_data.h"

namespace tool {

// The page's sections, in order, by their element IDs.
extern const char* const kReportSections[6];

std::string RenderReport(const ReportData& data);

// Text made safe for HTML element content and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace tool
