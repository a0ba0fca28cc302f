// The box tree as a listing for people: every box in file order, parents before their
// children, with its position, header, version and flags and the main fields of the
// common boxes. Unlike the box readers it keeps going where a file is broken: a box
// that overruns its parent or the file is marked and listed as far as it goes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "io/mm_stream_reader.h"

enum BoxTreeMark : unsigned int {
    kBoxPastParent = 1,  // the declared size reaches past the enclosing box
    kBoxPastFile = 2,    // ... past the end of the file
    kBoxTooSmall = 4,    // smaller than its own header; its parent's listing ends there
    kBoxTooDeep = 8,     // children not listed: nested beyond kMaxBoxTreeDepth
    kBoxToEnd = 16,      // size 0: the box runs to the end of its parent (of the file at the top)
    kBoxHeaderCut = 32,  // the parent or the file ends inside the header (a 64-bit size: the size is the bytes left)
};

// The most field text one box gets: what the box record of the plug-in's interface holds.
// Fields past it (the later rows of a table) are left out rather than cut.
constexpr size_t kMaxBoxFieldsText = 199;

struct BoxTreeNode {
    long long llOffset = 0;
    long long llSize = 0;  // as declared; 0 in the file becomes the rest of the parent
    int nHeaderSize = 8;
    unsigned int dwType = 0;
    int nDepth = 0;
    int nParent = -1;  // index in visiting order, -1 at the top
    bool bFullBox = false;
    int nVersion = 0;
    unsigned int nFlags = 0;
    unsigned int dwMarks = 0;
    std::string szFields;  // "name=value; name=value"
};

// Visits every box of the stream; false when the stream has no size to walk.
bool WalkBoxTree(mmStreamReader* reader, const std::function<void(const BoxTreeNode&)>& visit);
