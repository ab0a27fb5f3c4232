#pragma once
// One OpenGL ES 2 rendering context of the runtime with the GL objects that
// every drawing surface needs: a default framebuffer and its renderbuffers,
// the state shadow, and on the context that presents, the drawing buffer
// that copies a rendering context's texture to the screen.
//
// The main context (MainGLContext) is the root of the share tree: its colour
// renderbuffer is backed by the GL view and it presents. WebGL contexts
// with a context of their own are children with a platform context each:
// they share textures, buffers and programs through the platform's share
// group, and switching to or from one orders the GPU work (what one drew
// is complete before the other reads it). The shared 2D context is a child
// on its parent's platform context: it keeps a state shadow and framebuffer
// of its own, and switching re-applies the incoming shadow over the one the
// platform context holds; its commands and the parent's run in order, so
// the blit of a 2D canvas never waits for it. One GLContext is current at a
// time on a thread, as one EGL context is; everything runs on the main thread.
//
// A child may outlive its parent (a game's canvas keeps its WebGL context
// after the player's screen context went): the parent hands its children to
// its own parent, or leaves them roots of their own, and a child that drew
// on the gone platform context releases its GL names while that context is
// still there and draws on none afterwards.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <vector>

#include "runtime/core/core_object.h"
#include "runtime/render/gl/draw_call_count.h"
#include "runtime/render/gl/gl3_entry_points.h"
#include "runtime/render/gl/gl_calls.h"

namespace vorel {

class CanvasRenderingContext;
class ContextHandover;
class DrawingBuffer;
class DrawingBufferProgram;
class PlatformGLContext;
class ProgramBinaryCache;
class GLDrawable;
class GLStateShadow;
class ScreenMultisample;
class ViewMetrics;
class WebGLBuffer;

// Context attribute bits of a drawing surface.
enum GLContextAttribute : int32_t {
  kGLAttributeAlpha = 1,
  kGLAttributeAntialias = 2,
  kGLAttributeDepth = 4,
  kGLAttributeStencil = 8,
};

// Whether a child context gets a platform context of its own or draws on
// its nearest ancestor's.
enum class GLContextPlatform { kOwn, kParents };

class GLContext {
 public:
  // kParents needs a parent; without one the context gets its own. `view`
  // is the view the share tree draws for (a child takes its parent's): its
  // geometry places what is drawn on the screen framebuffer.
  GLContext(const ViewMetrics& view, GLContext* shareParent, int32_t attributes,
            GLContextPlatform platform = GLContextPlatform::kOwn);
  virtual ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Presents the frame; the base context has nothing to present.
  virtual void swapBuffers();
  // The multisampling of the screen framebuffer; only the context that
  // presents has one.
  virtual ScreenMultisample* screenMultisample() { return nullptr; }
  // Draws the screen anti-aliased from now on (a WebGL main canvas asked
  // for it): true when the GL offers multisampled renderbuffers.
  virtual bool multisampleScreen() { return false; }
  // Draws the screen single-sampled again, with the view's own depth and
  // stencil: what the screen shows asked for no anti-aliasing (a canvas
  // that asked for none draws on it, or it shows a canvas drawn on a
  // surface of its own), so its samples and resolves would only cost.
  virtual void singleSampleScreen() {}
  // Called once a frame on the main context after the game's drawing
  // reached the screen, before what the runtime lays over it: a frame the
  // game drew is kept, and a frame it left empty may get the kept picture
  // back (the browser shows a canvas nobody drew into as it was). Sets
  // showsKeptPicture when it did; the base context keeps nothing.
  virtual void keepGamePicture(bool gameDrew);

  // This thread's current GL context (null when none), kept beside EGL's
  // own: what runs with whichever context is current (objects collected
  // at any time, the frame loop's memory pass) finds here where its calls
  // go. Drawing code holds its own context's calls instead.
  static GLContext* current();
  // On a context whose platform context went with its parent, makes no
  // platform context current: its calls reach no GL.
  void makeCurrent();

  uint32_t getDefaultFramebuffer() const { return defaultFramebuffer; }
  // On a root context without one, first creates a stencil renderbuffer of
  // the view's pixel size.
  uint32_t getStencilRenderbuffer();
  void setViewportSize(int32_t width, int32_t height);
  // Applies a pending viewport size, then gives the stencil renderbuffer
  // (and a depth one, with the depth attribute; one buffer for both where
  // GL packs them) width x height storage and attaches them to the bound
  // framebuffer. Leaves one of them bound as the renderbuffer.
  void resizeDepthStencilBuffers(int32_t width, int32_t height);
  // Applies the attached rendering context's viewport and scissor box,
  // scaled to the view when drawing to the screen framebuffer.
  void applyViewportScissor(bool force);
  // Hands a texture of width x height pixels (0: unknown) to the drawing
  // buffer (made on first use with flipY; its flip never changes
  // afterwards) and marks the frame as having content.
  void setDrawingBuffer(uint32_t texture, bool flipY, int32_t width = 0, int32_t height = 0);
  // Draws the drawing buffer to the screen when a rendering context is
  // attached and the frame has content, then latches the draw calls.
  // Sets shownDrawingBuffer when it drew.
  void blitDrawingBuffer();
  // The root's shader program of the drawing buffer, built on first use.
  DrawingBufferProgram* getDrawingBufferProgram();
  DrawingBuffer* getDrawingBuffer() const { return drawingBuffer.get(); }
  GLStateShadow* getStateShadow() const { return stateShadow.get(); }
  // The draw calls of this context's share tree (the root's count).
  DrawCallCount& drawCalls() const { return *drawCalls_; }
  // The GL calls that go to this context and record into its shadow.
  GLCalls calls() const { return gl_; }
  // Null on a context that draws on its parent's.
  PlatformGLContext* getPlatformContext() const { return platformContext.get(); }
  // The context whose platform context this one draws on (itself, or the
  // nearest ancestor with one); null once that one went before it.
  GLContext* platformOwner();
  // The ES 3 calls the share tree's GL offers, looked up by its root.
  const Gl3EntryPoints& gl3() const { return gl3_; }
  GLContext* getShareParent() const { return shareParent; }
  // Made without a parent: its default framebuffer is the screen's. A child
  // whose root went has no parent but stays offscreen.
  bool madeAsRoot() const { return madeAsRoot_; }
  const ViewMetrics& viewMetrics() const { return view_; }
  // A link that empties when this context is destroyed. What holds GL names
  // that live in one platform context only (framebuffers) keeps one to its
  // platformOwner, to delete them there, or not at all once the context
  // took them with it.
  std::weak_ptr<GLContext> weakLink() const { return life_; }

  // Whether `name` appears in the extension list `extensions` followed by
  // a space or the end of the text.
  static bool hasExtension(const char* extensions, const char* name);

  // The record, public like the plain fields they are.
  CanvasRenderingContext* attachedContext = nullptr;
  bool hasFrameContent = false;
  // This frame's game picture is the drawing buffer's texture, drawn onto
  // the screen by blitDrawingBuffer.
  bool shownDrawingBuffer = false;
  // This frame's screen shows the game's kept picture again, under what
  // lies over it, and is to be presented.
  bool showsKeptPicture = false;
  // The screen shows a WebGL context made with alpha false: the frame's
  // clear leaves its alpha at 1.
  bool opaqueScreen = false;
  int32_t maxTextureSize = 0;
  bool packedDepthStencil = false;
  uint32_t defaultFramebuffer = 0;
  uint32_t stencilRenderbuffer = 0;
  uint32_t depthRenderbuffer = 0;
  int32_t attributes = 0;
  bool ownsStencilRenderbuffer = false;
  bool ownsDepthRenderbuffer = false;
  bool viewportScaled = false;
  bool scissorScaled = false;
  int32_t pendingViewportWidth = 0;
  int32_t pendingViewportHeight = 0;
  bool viewportDirty = false;

  // What a page's WebGL holds, counted against its limits on the root of
  // the share tree (see webglTallyOf): the bytes of its buffers' stores and
  // its canvases' WebGL contexts alive; and its live buffers by GL name,
  // as names belong to a share tree. Shared with what is counted, so that
  // an object outliving the GL context gives its part back safely.
  struct WebGLTally {
    int64_t bufferBytes = 0;
    int32_t canvasContexts = 0;
    std::unordered_map<uint32_t, WebGLBuffer*> buffersByName;  // not owned
  };
  std::shared_ptr<WebGLTally> webglTally = std::make_shared<WebGLTally>();
  // The tally of the root of this context's share tree.
  std::shared_ptr<WebGLTally> rootWebGLTally() { return shareRoot()->webglTally; }
  // The root of this context's share tree (itself without a parent).
  GLContext* shareRoot();
  // On a root: the 2D system that canvases made without a native context
  // (tools, tests) draw with in this share tree, made on first use and let
  // go first when the root goes.
  ObjectRef<CoreObject> detachedCanvas2d;
  // On a root: the linked programs kept on disk for this share tree, made
  // by its first WebGL link when the GL gives program binaries
  // (webgl_program_binaries.cpp).
  std::unique_ptr<ProgramBinaryCache> programBinaryCache;
  bool programBinaryCacheAsked = false;

 protected:
  const bool madeAsRoot_;
  std::unique_ptr<PlatformGLContext> platformContext;
  // On a context with a platform context: the shadow whose state that
  // platform context holds (its own, or a child's drawing on it).
  GLStateShadow* heldShadow = nullptr;
  GLContext* shareParent = nullptr;
  // The root makes it; its children share it.
  std::shared_ptr<DrawCallCount> drawCalls_;
  std::unique_ptr<GLStateShadow> stateShadow;
  GLCalls gl_;
  std::unique_ptr<DrawingBufferProgram> drawingBufferProgram;
  std::unique_ptr<DrawingBuffer> drawingBuffer;

 private:
  // The share tree's orderer of GPU work between its platform contexts:
  // the root's, made on the first switch away from a child.
  ContextHandover& handover();
  // Deletes this context's framebuffer, renderbuffers and drawing buffer
  // where they live (this context is made current first).
  void releaseNames();
  // This context's platform owner goes: its names go first, and so do
  // those of its children drawing on the same platform context.
  void losePlatformContext();
  // This context goes: each child joins this one's parent (or becomes a
  // root), once those on this platform context released their names.
  void handChildrenOn();

  std::vector<GLContext*> children_;
  Gl3EntryPoints gl3_;

  std::unique_ptr<ContextHandover> handover_;
  const ViewMetrics& view_;
  // Owns nothing (its deleter does nothing): only its weak links count.
  std::shared_ptr<GLContext> life_{this, [](GLContext*) {}};
};

// The main context: root of the share tree, colour renderbuffer backed by
// the GL view, depth and stencil renderbuffers of the view's size.
class MainGLContext : public GLContext {
 public:
  explicit MainGLContext(const ViewMetrics& view);
  ~MainGLContext() override;
  // Discards depth, binds the colour renderbuffer and presents it on the
  // drawable that backs it.
  void swapBuffers() override;

  uint32_t getColorRenderbuffer() const { return colorRenderbuffer; }
  bool multisampleScreen() override;
  void singleSampleScreen() override;
  ScreenMultisample* screenMultisample() override { return multisample_.get(); }
  // The GL view's layout step: colour storage from `drawable`, depth and
  // stencil storage of the same pixel size, attached to the default
  // framebuffer. Packed depth-stencil when the extension is there, else
  // separate depth and stencil renderbuffers (strict ES 2.0 has no
  // combined attachment point). False when the framebuffer is incomplete
  // or the storage failed (both logged).
  bool attachDrawable(GLDrawable* drawable, int32_t* pixelWidth = nullptr, int32_t* pixelHeight = nullptr);

  uint32_t colorRenderbuffer = 0;

 protected:
  // Set by a subclass that resolved the whole screen this frame and drew
  // nothing on it since: the next present resolves nothing.
  bool screenResolved_ = false;

 private:
  // Storage for the view's pixel size, when the screen is multisampled.
  bool allocateMultisample();
  // Gives the view's depth and stencil renderbuffers storage of width x
  // height and attaches them to the bound framebuffer.
  void storeViewDepthStencil(int32_t width, int32_t height);

  std::unique_ptr<ScreenMultisample> multisample_;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  // What this context's GL offers, asked once at its making: the samples
  // of a multisampled screen (0: none) and glDiscardFramebufferEXT (a hint
  // only: the depth content need not survive the present).
  int32_t screenSamples_ = 0;
  PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer_ = nullptr;
};

}  // namespace vorel
