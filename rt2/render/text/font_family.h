#pragma once
// Family names as games write them (often Windows names of Chinese fonts)
// mapped to the families the runtime knows, and those families pointed at
// what is installed.

#include <string>

#include "rt2/render/text/font_library.h"

namespace vorel {

// "宋体", "simsun", "\5b8b\4f53" -> "Songti SC"; "黑体", "微软雅黑" ->
// "PingFang SC"; "ms mingliu", "微軟新細明體" -> "Songti TC"; "微軟正黑體",
// "microsoft jhenghei" -> "PingFang TC". Chinese names compare byte-wise,
// Latin ones ignoring ASCII case; any other name passes unchanged.
std::string mapFontFamily(const char* family);

// The fontconfig request for a family: the runtime's Chinese families turn
// into generic serif / sans-serif requests for the matching language (so
// an installed CJK face such as WenQuanYi Micro Hei answers them); every
// other family is asked for by name.
FontRequest fontRequestForFamily(const std::string& family, bool bold);

}  // namespace vorel
