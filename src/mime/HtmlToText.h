#pragma once
// Plain text of an HTML document, the way a browser lays out its body as text: block
// elements on lines of their own, paragraphs apart by an empty line, table cells
// separated by tabs, markup, scripts and styles dropped, entities resolved.
//
// Runs on any thread and needs no display.

#include <string>
#include <string_view>

namespace qb::mime {

// html and the result are Windows-1251; lines end with CR LF. Empty when the text
// yields no document.
std::string HtmlToText(std::string_view html);

}  // namespace qb::mime
