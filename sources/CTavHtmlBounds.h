#pragma once

#include <QString>

#include <cstdint>

// Largest document, in bytes of its UTF-8 text, that the viewer hands to
// the toolkit: a server reply or a local file above it is refused and the
// shown document stays. Reports of tens of megabytes are real (50,000 rows
// are about 16 MB); the toolkit needs about 14 bytes of memory and 1 ms of
// the GUI thread per kilobyte of a report, so a document of 100 MB or more
// would take gigabytes and minutes.
constexpr int64_t kMaxDocumentBytes = 32 * 1024 * 1024;
