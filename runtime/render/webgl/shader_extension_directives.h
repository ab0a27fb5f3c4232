#pragma once
// GLSL ES 1.00 wants each #extension directive before the first line of
// code. Pages written for the browser put them anywhere (engines assemble
// their shaders from pieces, a directive in the middle): the browser's
// compiler warns and goes on, the GL driver's refuses the shader. So the
// text the driver sees has each #extension line that follows code moved up
// to just before the first line of code; lines after the last one moved
// keep their numbers. A `require` inside a conditional stays where it is:
// moved out, it would be required where the page's condition skipped it.
// Linear in the text. Any thread.

#include <string>
#include <string_view>

namespace vorel {

// The text with misplaced #extension lines moved up (the text itself when
// none is misplaced).
std::string hoistExtensionDirectives(std::string_view source);

}  // namespace vorel
