#pragma once
// A bound on how deep the elements of page text may nest, applied before the
// text reaches the parser.
//
// The parser scans its stack of open elements for nearly every tag, so a
// page of n nested elements takes time growing with n squared (200,000
// nested elements held the main thread for minutes). Browsers stop nesting
// at a fixed depth; so does the loader: every start tag that would open an
// element past the depth is closed right after it, so what the page puts
// inside joins the element at the limit instead, and the page's own end tag
// for it is dropped.
//
// The text is scanned as the parser's tokenizer would see it (comments,
// quoted attribute values, script and other raw text, foreign content); the
// count of open elements it keeps errs on the high side wherever the
// parser's rules are not followed in full (misnested or implied end tags),
// so the parser never nests deeper than the bound allows. Line breaks are
// never added or removed: line numbers of scripts stay those of the page.

#include <cstddef>
#include <string>

namespace vorel::html {

// The nesting depth browsers allow a parsed page.
constexpr size_t kMaxNestingDepth = 512;

// Rewrites the text when it nests deeper than the depth; true when it did.
bool limitNesting(std::string* text, size_t maxDepth = kMaxNestingDepth);

}  // namespace vorel::html
