#pragma once
// The WebGL extensions the runtime offers, and the per-context registry that
// decides which of them the platform's GL supports. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/core/core_object.h"

namespace vorel {

class WebGLRenderingContext;

enum WebGLExtensionId : int32_t {
  kExtStandardDerivatives = 10,
  kExtTextureFloat = 12,
  kExtCompressedETC1 = 20,
  kExtCompressedPVRTC = 21,
};

class WebGLExtension : public CoreObject {
 public:
  explicit WebGLExtension(WebGLRenderingContext* context) : context_(context) {}
  virtual int32_t getExtensionId() const = 0;
  // The WebGL name; null when the extension has none.
  virtual const char* getExtensionName() const = 0;
  WebGLRenderingContext* context() const { return context_; }

 private:
  WebGLRenderingContext* context_;  // not counted
};

class OESStandardDerivatives : public WebGLExtension {
 public:
  using WebGLExtension::WebGLExtension;
  void createJSObject(JSContextRef ctx) override;
  int32_t getExtensionId() const override { return kExtStandardDerivatives; }
  const char* getExtensionName() const override { return "OES_standard_derivatives"; }
};

class OESTextureFloat : public WebGLExtension {
 public:
  using WebGLExtension::WebGLExtension;
  void createJSObject(JSContextRef ctx) override;
  int32_t getExtensionId() const override { return kExtTextureFloat; }
  const char* getExtensionName() const override { return "OES_texture_float"; }
};

class WebGLCompressedTextureETC1 : public WebGLExtension {
 public:
  using WebGLExtension::WebGLExtension;
  void createJSObject(JSContextRef ctx) override;
  int32_t getExtensionId() const override { return kExtCompressedETC1; }
  const char* getExtensionName() const override { return "WEBGL_compressed_texture_etc1"; }
};

class WebGLCompressedTexturePVRTC : public WebGLExtension {
 public:
  using WebGLExtension::WebGLExtension;
  void createJSObject(JSContextRef ctx) override;
  int32_t getExtensionId() const override { return kExtCompressedPVRTC; }
  const char* getExtensionName() const override { return "WEBGL_compressed_texture_pvrtc"; }
};

// Which WebGL extensions a context offers, from the GL_EXTENSIONS text.
class WebGLExtensionRegistry {
 public:
  // Splits the text at every single space (a trailing space gives an empty
  // piece) and offers each table row whose GL name is among the pieces.
  void build(const char* glExtensions);
  // The id of a WebGL name after dropping one "MOZ_", "OP_" or "WEBKIT_"
  // prefix; 0 when the name is not offered.
  int32_t lookup(const std::string& name) const;
  const std::vector<std::string>& supportedList() const { return supportedList_; }
  bool hasGLExtension(const std::string& name) const { return glExtensions_.count(name) != 0; }

  // A new extension object of an id (one reference for the caller), or
  // null for an id without a class.
  static WebGLExtension* make(int32_t id, WebGLRenderingContext* context);

 private:
  std::unordered_set<std::string> glExtensions_;
  std::unordered_set<std::string> supported_;
  std::vector<std::string> supportedList_;
};

}  // namespace vorel
