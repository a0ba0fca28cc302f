// The report as one self-contained HTML page: inline CSS and SVG, no script, nothing
// fetched, so it opens offline in any browser.
#pragma once

#include <string>

#include "tools/html.h"
#include "tools/report_data.h"

namespace tool {

std::string RenderReport(const ReportData& data);

}  // namespace tool
