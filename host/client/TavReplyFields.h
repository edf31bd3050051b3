#pragma once

// Reading the common reply shape (field 0 status, field 2 data) inside the
// client library. Internal: not part of the host interface.

#include "TavMdx.h"

#include <QByteArray>

namespace TavReplyFields {

// Status of a reply block; false when the block or its field 0 is missing.
bool status(const MDXCliParam* prm, int32_t* out);
// Data text of a reply block (bytes up to the first NUL); false when the
// field is missing or its value absent.
bool data(const MDXCliParam* prm, QByteArray* out);
// Text of one field of an array record; empty for an absent value.
QByteArray text(const MDXFld* fld, const MDXRec* rec);

} // namespace TavReplyFields
