#pragma once
// The attributes a vertex shader declares and uses, read from its text. The
// browser counts every attribute the vertex shader uses as active; the GL
// driver drops one that only feeds a varying the fragment shader never
// reads, so a page that asks for its location gets -1 and points it with
// an error the browser does not raise. Linear in the text. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// The names declared with `attribute` (outside comments) that the text
// names again after their declaration, in declaration order.
std::vector<std::string> usedAttributeNames(std::string_view vertexSource);

}  // namespace vorel
