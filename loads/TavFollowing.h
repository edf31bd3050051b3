#pragma once

class CTavViewHtml;

// The automatic update follows only a server file. While it is on with no
// server file to follow (after a local open), the note over the view and
// the button's tool tip say so; otherwise neither does.
void tavTellFollowing(CTavViewHtml* view);
