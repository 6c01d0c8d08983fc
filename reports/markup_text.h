#ifndef GATESIM_REPORTS_MARKUP_TEXT_H
#define GATESIM_REPORTS_MARKUP_TEXT_H

#include <string>
#include <string_view>

// Text taken from input files, made safe for the formats of the waveform
// page and the schematic. Names are first given their printable form (control
// bytes as \xHH, as the trace report writes them); a byte that is not part of
// valid UTF-8 becomes \xHH too, since a page cannot hold it. The escapes below
// apply to that form.

// Appends the printable form of `text` with every invalid UTF-8 byte as
// \xHH: valid UTF-8 without control bytes.
void appendDisplayName(std::string& out, std::string_view text);

// Appends `text` as a JSON string, quotes included, that may also stand
// inside an HTML <script> element: '"' and '\' escaped, '<', '>', '&',
// U+2028, U+2029 and every control byte as \uXXXX, invalid UTF-8 as the
// text \xHH. The string means the display name of `text`.
void appendJsonString(std::string& out, std::string_view text);

// Appends `text` escaped for HTML and SVG text and attribute values: '&',
// '<', '>', '"' and '\'' as character references; invalid UTF-8 and control
// bytes as in appendDisplayName.
void appendHtmlText(std::string& out, std::string_view text);

// Appends `text` as a DOT quoted string, quotes included: '"' and '\'
// escaped, so that the string cannot end early nor hold a label escape
// (\N, \n, \l) of its own; control bytes and invalid UTF-8 as \xHH.
void appendDotString(std::string& out, std::string_view text);

#endif  // GATESIM_REPORTS_MARKUP_TEXT_H
