#pragma once
// Family names as games write them (often Windows names of Chinese fonts)
// mapped to the families the runtime knows, and those families pointed at
// what is installed.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/render/text/font_library.h"

namespace vorel {

class FontFiles;

// "宋体", "simsun", "\5b8b\4f53" -> "Songti SC"; "黑体", "微软雅黑" ->
// "PingFang SC"; "ms mingliu", "微軟新細明體" -> "Songti TC"; "微軟正黑體",
// "microsoft jhenghei" -> "PingFang TC". Chinese names compare byte-wise,
// Latin ones ignoring ASCII case; any other name passes unchanged.
std::string mapFontFamily(const char* family);

// The fontconfig request for a family: the runtime's Chinese families turn
// into generic serif / sans-serif requests for the matching language (so
// an installed CJK face such as WenQuanYi Micro Hei answers them); every
// other family is asked for by name.
FontRequest fontRequestForFamily(const std::string& family, bool bold, bool italic = false);

// The families of a CSS family list, in order, without their quotes and
// the spaces around them.
std::vector<std::string> cssFamilyList(std::string_view text);

// The face a browser on this machine picks for a CSS family list, and the
// request whose fallback list covers characters that face lacks. Each
// family in turn: a font of `loaded` (the run's font files; null: none)
// registered under that name; a Chinese
// family of the runtime; a generic family as the browser's settings name
// it ("Arial" for sans-serif, "Times New Roman" for serif, then
// fontconfig's own choice for serif, sans-serif and monospace); any other
// name only when an installed face is of that family (or firmly stands in
// for it). When none answers, the browser's standard font, else
// fontconfig's sans-serif. Italic takes the family's italic (or oblique)
// face where it has one.
FontLocation browserFontFor(const FontFiles* loaded, const std::string& families, bool bold,
                            FontRequest* fallbackRequest, bool italic = false);

}  // namespace vorel
