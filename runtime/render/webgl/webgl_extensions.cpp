/*
 * Matches the extension names the platform's GL reports against a fixed table and creates the
 * script-visible object for a WebGL extension that matched. build must run first, as it fills the
 * sets lookup consults; lookup turns a requested name into an id, and make turns that id into a
 * new object. createJSObject then wraps the object in the script class registered for its type.
 */
#include "runtime/render/webgl/webgl_extensions.h"

#include <cstring>

#include "runtime/render/webgl/webgl_script_classes.h"

namespace vorel {

namespace {

struct ExtensionRow {
  const char* glName;
  const char* webglName;
  int32_t id;
};

// Row order is also the order of supportedList, whatever order GL names its extensions in.
const ExtensionRow kTable[] = {
    {"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc", kExtCompressedPVRTC},
    {"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1", kExtCompressedETC1},
    {"GL_OES_texture_float", "OES_texture_float", kExtTextureFloat},
    {"GL_OES_standard_derivatives", "OES_standard_derivatives", kExtStandardDerivatives},
};

void wrapWith(JSContextRef ctx, JSClassRef cls, CoreObject* object) {
  if (cls) CoreObject::createWrapper(ctx, cls, object);
}

}  // namespace

void OESStandardDerivatives::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().standardDerivatives, this);
}
void OESTextureFloat::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().textureFloat, this);
}
void WebGLCompressedTextureETC1::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().compressedETC1, this);
}
void WebGLCompressedTexturePVRTC::createJSObject(JSContextRef ctx) {
  wrapWith(ctx, webglScriptClasses().compressedPVRTC, this);
}

// Clears the earlier result first, so a rebuild leaves no stale names; null text leaves nothing
// offered.
void WebGLExtensionRegistry::build(const char* glExtensions) {
  glExtensions_.clear();
  supported_.clear();
  supportedList_.clear();
  if (glExtensions) {
    const char* start = glExtensions;
    for (;;) {
      const char* space = std::strchr(start, ' ');
      if (!space) {
        glExtensions_.emplace(start);
        break;
      }
      glExtensions_.emplace(start, size_t(space - start));
      start = space + 1;
    }
  }
  for (const ExtensionRow& row : kTable) {
    if (glExtensions_.count(row.glName)) {
      supported_.insert(row.webglName);
      supportedList_.push_back(row.webglName);
    }
  }
}

int32_t WebGLExtensionRegistry::lookup(const std::string& requested) const {
  std::string name = requested;
  // At most one prefix goes: "WEBKIT_OES_texture_float" gives id 12, while
  // "MOZ_WEBKIT_OES_texture_float" keeps its "WEBKIT_" and gives 0.
  for (const char* prefix : {"MOZ_", "OP_", "WEBKIT_"}) {
    size_t n = std::strlen(prefix);
    if (name.compare(0, n, prefix) == 0) {
      name.erase(0, n);
      break;
    }
  }
  if (!supported_.count(name)) return 0;
  for (const ExtensionRow& row : kTable)
    if (name == row.webglName) return row.id;
  return 0;
}

// Does not check that the id is supported; the 0 of a failed lookup ends in the default case as
// null.
WebGLExtension* WebGLExtensionRegistry::make(int32_t id, WebGLRenderingContext* context) {
  switch (id) {
    case kExtStandardDerivatives: return new OESStandardDerivatives(context);
    case kExtTextureFloat: return new OESTextureFloat(context);
    case kExtCompressedETC1: return new WebGLCompressedTextureETC1(context);
    case kExtCompressedPVRTC: return new WebGLCompressedTexturePVRTC(context);
    default: return nullptr;
  }
}

}  // namespace vorel
