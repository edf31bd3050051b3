/*
 * Reads fields out of reply blocks and array records, turning a missing field, a null value or a
 * failed read into false or an empty text. Texts are copied, so results outlive the block.
 */
#include "TavReplyFields.h"

namespace TavReplyFields {

bool status(const MDXCliParam* prm, int32_t* out)
{
    if (!prm)
        return false;
    const MDXFld* fld = MDRFldByNum(prm, 0);
    int32_t v = 0;
    // On failure out keeps its value, so callers should preset it.
    if (!fld || MDRGetAsInt32(fld, prm, &v) != MDX_OK)
        return false;
    if (out)
        *out = v;
    return true;
}

bool data(const MDXCliParam* prm, QByteArray* out)
{
    if (!prm)
        return false;
    const MDXFld* fld = MDRFldByNum(prm, 2);
    MDXVal val;
    if (!fld || MDRGetVal(fld, prm, &val) != MDX_OK || val.isNull || !val.text)
        return false;
    // val.i is the text's length in bytes; a negative one gives an empty text.
    if (out)
        *out = QByteArray(val.text, int(qstrnlen(val.text, size_t(val.i > 0 ? val.i : 0))));
    return true;
}

QByteArray text(const MDXFld* fld, const MDXRec* rec)
{
    MDXVal val;
    if (!fld || !rec || MDRGetVal(fld, rec, &val) != MDX_OK || val.isNull || !val.text)
        return QByteArray();
    return QByteArray(val.text, int(qstrnlen(val.text, size_t(val.i > 0 ? val.i : 0))));
}

} // namespace TavReplyFields
