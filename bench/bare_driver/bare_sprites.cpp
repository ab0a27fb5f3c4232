// The sprite rows' limit on this machine's GL: the engine sprite case drawn
// straight on the driver, with no runtime and no script. N moving, turning
// 32 px quads from sixteen textures of the same 256x256 picture (or from
// one, with --textures 1: every quad then takes the shader's first branch,
// as pixi's batch does for a game of one sprite sheet, and the units no
// sprite uses hold an empty 1x1 texture, as pixi's batch leaves them), written
// into one vertex array per frame and drawn with the shape of pixi.js 7's
// batch shader (vertex: position, texture coordinate, a colour of four
// bytes, a texture slot; fragment: an if/else chain over sixteen samplers),
// mipmapped textures sampled trilinearly as pixi's, premultiplied blending, onto a 960x640 colour target with a depth-stencil
// buffer (pixi asks for stencil), its colour and depth cleared each frame as
// pixi clears them. Frames are paced at
// 60 Hz, and each is flushed and fenced as the player's headless view does,
// waiting for the one two frames back.
//
// It ramps N as bench/compare/pages/ramp.js does (double while 60 fps holds,
// then bisect) and prints the same "BENCH ..." lines on standard output:
//   bench_bare_sprites [--seconds S] [--start N] [--fixed] [--frames K] [--t0 MS]
//                      [--textures T]
// --t0 is the runner's wall-clock stamp (ms since the epoch) taken as it
// started the program; the first frame is timed from it, as the pages do.
// --fixed keeps N (for profiling); --frames K draws K frames unpaced and
// ends (for instruction counts under callgrind).

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/egl_display.h"
#include "platform/gl/frame_fences.h"

namespace {

constexpr int kWidth = 960, kHeight = 640, kCell = 32, kAtlas = 256, kTextures = 16;
// As ramp.js judges a count.
constexpr double kGoodFps = 57, kSlowFrameMs = 250, kWindowMs = 1000, kCloseEnough = 1.04;
constexpr int kSettleFrames = 6;

const char* kVertexShader = R"(
precision highp float;
attribute vec2 aVertexPosition;
attribute vec2 aTextureCoord;
attribute vec4 aColor;
attribute float aTextureId;
uniform mat3 projectionMatrix;
uniform mat3 translationMatrix;
uniform vec4 tint;
varying vec2 vTextureCoord;
varying vec4 vColor;
varying float vTextureId;
void main(void) {
  gl_Position = vec4((projectionMatrix * translationMatrix * vec3(aVertexPosition, 1.0)).xy, 0.0, 1.0);
  vTextureCoord = aTextureCoord;
  vTextureId = aTextureId;
  vColor = aColor * tint;
}
)";

// The fragment shader's if/else chain over the sixteen samplers.
std::string fragmentShader() {
  std::string s =
      "varying vec2 vTextureCoord;\nvarying vec4 vColor;\nvarying float vTextureId;\n"
      "uniform sampler2D uSamplers[16];\nvoid main(void) {\n  vec4 color;\n";
  for (int i = 0; i < kTextures; i++) {
    std::string pick = "color = texture2D(uSamplers[" + std::to_string(i) + "], vTextureCoord);";
    if (i == 0) {
      s += "  if (vTextureId < 0.5) { " + pick + " }\n";
    } else if (i < kTextures - 1) {
      s += "  else if (vTextureId < " + std::to_string(i) + ".5) { " + pick + " }\n";
    } else {
      s += "  else { " + pick + " }\n";
    }
  }
  s += "  gl_FragColor = color * vColor;\n}\n";
  return "precision mediump float;\n" + s;
}

GLuint compile(GLenum kind, const std::string& source) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::printf("BENCH error shader: %s\n", log);
    std::exit(1);
  }
  return shader;
}

// xorshift, as ramp.js's benchRandom.
struct Random {
  uint32_t s;
  double operator()() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s / 4294967296.0;
  }
};

struct Sprite {
  float x, y, vx, vy, rotation, spin, scale;
  uint32_t color;  // premultiplied tint, as the batch writes it
  int cell, texture;
};

// One vertex as pixi's batch packs it: 24 bytes.
struct Vertex {
  float x, y, u, v;
  uint32_t color;
  float textureId;
};

class Scene {
 public:
  // Sprites cut from `textures` (1..16) textures, in turn.
  explicit Scene(int textures) : random_{777}, textures_(textures) {}

  void setUp() {
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentShader()));
    const char* attributes[] = {"aVertexPosition", "aTextureCoord", "aColor", "aTextureId"};
    for (GLuint i = 0; i < 4; i++) glBindAttribLocation(program, i, attributes[i]);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      std::printf("BENCH error link\n");
      std::exit(1);
    }
    glUseProgram(program);
    const float projection[9] = {2.0f / kWidth, 0, 0, 0, -2.0f / kHeight, 0, -1, 1, 1};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix3fv(glGetUniformLocation(program, "projectionMatrix"), 1, GL_FALSE, projection);
    glUniformMatrix3fv(glGetUniformLocation(program, "translationMatrix"), 1, GL_FALSE, identity);
    glUniform4f(glGetUniformLocation(program, "tint"), 1, 1, 1, 1);
    GLint units[kTextures];
    for (int i = 0; i < kTextures; i++) units[i] = i;
    glUniform1iv(glGetUniformLocation(program, "uSamplers"), kTextures, units);

    // A picture of 8x8 cells of 32 px: a round, opaque-edged shape on a
    // transparent ground, premultiplied, as an atlas of sprites is.
    std::vector<uint8_t> pixels(kAtlas * kAtlas * 4);
    for (int y = 0; y < kAtlas; y++) {
      for (int x = 0; x < kAtlas; x++) {
        int cx = x % kCell - kCell / 2, cy = y % kCell - kCell / 2;
        bool inside = cx * cx + cy * cy < (kCell / 2 - 1) * (kCell / 2 - 1);
        uint8_t* p = &pixels[(y * kAtlas + x) * 4];
        uint8_t a = inside ? 255 : 0;
        p[0] = inside ? uint8_t(x) : 0;
        p[1] = inside ? uint8_t(y) : 0;
        p[2] = inside ? uint8_t(x ^ y) : 0;
        p[3] = a;
      }
    }
    GLuint textures[kTextures];
    glGenTextures(kTextures, textures);
    for (int i = 0; i < kTextures; i++) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      if (i >= textures_) {
        // A unit no sprite uses holds what pixi's batch leaves there: its
        // empty 1x1 texture with GL's default sampling. The driver runs
        // every branch of the chain for each pixel, so what the idle units
        // hold is part of the cost.
        const uint8_t empty[4] = {};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, empty);
        continue;
      }
      // pixi mipmaps a power-of-two texture and samples it trilinearly.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlas, kAtlas, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glGenerateMipmap(GL_TEXTURE_2D);
    }

    glGenBuffers(1, &vertexBuffer_);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));

    // The screen: colour and the depth-stencil pixi asks for.
    GLuint framebuffer, target, depthStencil;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // An RGBA8 texture (ES 2 has no RGBA8 renderbuffer), made on the last
    // unit, which then gets its sprite texture back.
    glActiveTexture(GL_TEXTURE0 + kTextures - 1);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glBindTexture(GL_TEXTURE_2D, textures[kTextures - 1]);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    // GL_DEPTH24_STENCIL8_OES: what the player's WebGL canvas keeps.
    glRenderbufferStorage(GL_RENDERBUFFER, 0x88F0, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::printf("BENCH error framebuffer incomplete\n");
      std::exit(1);
    }
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0x1a / 255.0f, 0x26 / 255.0f, 0x33 / 255.0f, 1);
  }

  void draw(size_t n) {
    grow(n);
    vertices_.resize(n * 4);
    for (size_t k = 0; k < n; k++) {
      Sprite& s = sprites_[k];
      s.x += s.vx;
      s.y += s.vy;
      if (s.x < 0 || s.x > kWidth) s.vx = -s.vx;
      if (s.y < 0 || s.y > kHeight) s.vy = -s.vy;
      s.rotation += s.spin;
      float c = std::cos(s.rotation) * s.scale * kCell / 2, sn = std::sin(s.rotation) * s.scale * kCell / 2;
      float u0 = float(s.cell % 8 * kCell) / kAtlas, v0 = float(s.cell / 8 * kCell) / kAtlas;
      float u1 = u0 + float(kCell) / kAtlas, v1 = v0 + float(kCell) / kAtlas;
      const float corners[4][4] = {{-1, -1, u0, v0}, {1, -1, u1, v0}, {1, 1, u1, v1}, {-1, 1, u0, v1}};
      for (int i = 0; i < 4; i++) {
        float dx = corners[i][0], dy = corners[i][1];
        vertices_[k * 4 + i] = {s.x + dx * c - dy * sn, s.y + dx * sn + dy * c, corners[i][2], corners[i][3],
                                s.color, float(s.texture)};
      }
    }
    if (indexCount_ < n * 6) {
      std::vector<uint16_t> indices;
      // 16-bit indices as pixi's, so one call draws at most 16,384 sprites.
      for (size_t k = 0; k < 16384; k++) {
        uint16_t b = uint16_t(k * 4);
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)})
          indices.push_back(i);
      }
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
      indexCount_ = indices.size();
    }
    // What pixi's renderer clears each frame: colour and depth.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBufferData(GL_ARRAY_BUFFER, vertices_.size() * sizeof(Vertex), vertices_.data(), GL_STREAM_DRAW);
    for (size_t first = 0; first < n; first += 16384) {
      size_t count = std::min<size_t>(16384, n - first);
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(first * 4 * sizeof(Vertex)));
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(first * 4 * sizeof(Vertex) + 8));
      glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                            reinterpret_cast<void*>(first * 4 * sizeof(Vertex) + 16));
      glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<void*>(first * 4 * sizeof(Vertex) + 20));
      glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_SHORT, nullptr);
    }
  }

 private:
  void grow(size_t n) {
    while (sprites_.size() < n) {
      Sprite s;
      s.texture = int(sprites_.size() % size_t(textures_));
      s.cell = int(random_() * 64);
      s.x = float(random_() * kWidth);
      s.y = float(random_() * kHeight);
      s.rotation = float(random_() * 2 * M_PI);
      s.scale = float(0.75 + random_() * 0.5);
      auto channel = [this] { return uint32_t(160 + random_() * 95); };
      s.color = channel() | channel() << 8 | channel() << 16 | 0xff000000u;
      s.vx = float((random_() - 0.5) * 6);
      s.vy = float((random_() - 0.5) * 6);
      s.spin = float((random_() - 0.5) * 0.1);
      sprites_.push_back(s);
    }
  }

  Random random_;
  int textures_;
  std::vector<Sprite> sprites_;
  std::vector<Vertex> vertices_;
  GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
  size_t indexCount_ = 0;
};

// ramp.js's climb: double while 60 fps holds, then bisect.
class Ramp {
 public:
  Ramp(size_t start, bool fixed) : n_(start), fixed_(fixed) {}
  size_t count() const { return n_; }
  size_t held() const { return lo_; }
  bool finished() const { return finished_; }

  void judge(bool ok, double fps) {
    std::printf("BENCH step n=%zu fps=%.1f ok=%d\n", n_, fps, ok ? 1 : 0);
    std::fflush(stdout);
    settle_ = kSettleFrames;
    if (fixed_) {
      if (ok) lo_ = n_;
      return;
    }
    if (ok) {
      lo_ = std::max(lo_, n_);
      if (n_ >= hi_) hi_ = SIZE_MAX;
      failedOnce_ = false;
    } else if (!failedOnce_ && fps > 30) {
      failedOnce_ = true;
      return;
    } else {
      hi_ = std::min(hi_, n_);
      failedOnce_ = false;
    }
    if (hi_ == SIZE_MAX) {
      n_ *= 2;
    } else if (lo_ == 0) {
      n_ /= 2;
      if (n_ < 1) finished_ = true;
    } else if (double(hi_) / double(lo_) < kCloseEnough || hi_ - lo_ <= 1) {
      if (hiRechecked_) finished_ = true;
      hiRechecked_ = true;
      n_ = hi_;
    } else {
      n_ = (lo_ + hi_ + 1) / 2;
    }
  }

  // One frame drawn at `now` (ms), `delta` after the last; `warm` once the
  // first second (first uploads and compiles) is over.
  void frame(double now, double delta, bool warm) {
    if (settle_ > 0) {
      if (warm && delta > kSlowFrameMs && kSettleFrames - settle_ >= 2) {
        failedOnce_ = true;
        judge(false, 1000 / delta);
        return;
      }
      if (warm || settle_ > 1) settle_--;
      if (settle_ == 0) {
        windowStart_ = now;
        windowFrames_ = 0;
      }
      return;
    }
    windowFrames_++;
    double elapsed = now - windowStart_;
    if (delta > kSlowFrameMs) {
      failedOnce_ = true;
      judge(false, 1000 / delta);
    } else if (elapsed >= kWindowMs) {
      double fps = windowFrames_ * 1000 / elapsed;
      judge(fps >= kGoodFps, fps);
    }
  }

 private:
  size_t n_, lo_ = 0, hi_ = SIZE_MAX;
  bool fixed_, failedOnce_ = false, hiRechecked_ = false, finished_ = false;
  int settle_ = kSettleFrames, windowFrames_ = 0;
  double windowStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  size_t start = 500, frames = 0;
  bool fixed = false;
  double t0 = 0;
  int textures = kTextures;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--start" && i + 1 < argc) {
      start = std::max<size_t>(1, std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--t0" && i + 1 < argc) {
      t0 = std::atof(argv[++i]);
    } else if (arg == "--textures" && i + 1 < argc) {
      textures = std::max(1, std::min(kTextures, std::atoi(argv[++i])));
    } else if (arg == "--fixed") {
      fixed = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--start N] [--fixed] [--frames K] [--t0 MS] [--textures T]\n",
                   argv[0]);
      return 2;
    }
  }
  using Clock = std::chrono::steady_clock;
  auto begin = Clock::now();
  EGLDisplay display = vorel::EglDisplay::get();
  if (display == EGL_NO_DISPLAY) {
    std::printf("BENCH error %s\n", vorel::EglDisplay::lastError().c_str());
    return 1;
  }
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, vorel::EglDisplay::config(), EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    std::printf("BENCH error no ES 2 context\n");
    return 1;
  }
  Scene scene(textures);
  scene.setUp();
  vorel::FrameFences fences;
  auto ms = [begin] { return std::chrono::duration<double, std::milli>(Clock::now() - begin).count(); };

  if (frames) {
    for (size_t f = 0; f < frames; f++) {
      scene.draw(start);
      fences.frameSubmitted();
    }
    glFinish();
    std::printf("BENCH frames n=%zu count=%zu ms=%.0f\n", start, frames, ms());
    return 0;
  }

  Ramp ramp(start, fixed);
  const double frameMs = 1000.0 / 60;
  double last = 0, next = 0, first = -1;
  while (!ramp.finished()) {
    // Paced like a 60 Hz display: a frame that is early waits for its tick.
    double now = ms();
    if (now < next) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - now));
      now = ms();
    }
    next = std::max(next + frameMs, now);
    scene.draw(ramp.count());
    fences.frameSubmitted();
    if (first < 0) {
      first = now;
      double wall = std::chrono::duration<double, std::milli>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
      std::printf("BENCH first_frame ms=%.0f\n", t0 > 0 ? wall - t0 : ms());
      std::fflush(stdout);
    }
    double delta = last ? now - last : 0;
    last = now;
    if (now - first > seconds * 1000) break;
    ramp.frame(now, delta, now - first >= 1000);
  }
  std::printf("BENCH result page=bare-sprites%s items=%zu\nBENCH done\n", textures == 1 ? "-1tex" : "",
              ramp.held());
  return 0;
}
