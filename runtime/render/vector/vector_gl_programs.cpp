// The vector back end's GL programs: their sources, building them, and the
// cache the 2D contexts of a run share them through.

#include "runtime/render/vector/vector_gl_programs.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gl/gl_program.h"
#include "runtime/render/gl/gl_state_shadow.h"
#include "runtime/render/text/text_draw.h"
#include "runtime/render/vector/vector_gl_backend.h"

namespace vorel {

namespace {

const std::initializer_list<GLAttributeBinding> kVertexAttributes = {{0, "vertex"}, {1, "tcoord"}, {2, "alpha"}};

const char* kShaderHeader = "#version 100\n#define NANOVG_GL2 1\n#define UNIFORMARRAY_SIZE 11\n\n";

const char* kVertexShader = R"(
uniform vec2 viewSize;
uniform int flipY;
attribute vec2 vertex;
attribute vec2 tcoord;
varying vec2 ftcoord;
varying vec2 fpos;
#ifdef VERTEX_COLOUR
attribute vec4 colour;
varying vec4 fcolour;
#else
attribute float alpha;
varying float falpha;
#endif
void main(void) {
  ftcoord = tcoord;
  fpos = vertex;
#ifdef VERTEX_COLOUR
  fcolour = colour;
#else
  falpha = alpha;
#endif
  %s
  if (flipY > 0) y = -y;
  gl_Position = vec4(2.0*vertex.x/viewSize.x - 1.0, y, 0, 1);
}
)";

const char* kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform vec4 frag[UNIFORMARRAY_SIZE];
uniform sampler2D tex;
uniform sampler2D ramp;
varying vec2 ftcoord;
varying vec2 fpos;
varying float falpha;
#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)
#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)
#define innerCol frag[6]
#define outerCol frag[7]
#define scissorExt frag[8].xy
#define scissorScale frag[8].zw
#define extent frag[9].xy
#define radius frag[9].z
#define feather frag[9].w
#define strokeMult frag[10].x
#define strokeThr frag[10].y
#define texType int(frag[10].z)
#define type int(frag[10].w)

float sdroundrect(vec2 pt, vec2 ext, float rad) {
  vec2 ext2 = ext - vec2(rad, rad);
  vec2 d = abs(pt) - ext2;
  return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;
}

float scissorMask(vec2 p) {
  vec2 sc = (abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt);
  sc = vec2(0.5, 0.5) - sc * scissorScale;
  return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

#ifdef EDGE_AA
float strokeMask() {
  return min(1.0, (1.0 - abs(ftcoord.x*2.0 - 1.0))*strokeMult) * min(1.0, ftcoord.y);
}
#endif

vec4 texel(vec2 at) {
  vec4 color = texture2D(tex, at);
  if (texType == 1) color = vec4(color.xyz*color.w, color.w);
  if (texType == 2) color = vec4(color.x);
  return color;
}

// Two circles: the point takes the ramp at the largest w whose circle
// (centre w * extent from the first, radius radius + w * feather, not
// negative) passes through it; no such circle paints nothing.
bool twoCircles(vec2 pt, out float w) {
  float dr = feather;
  float a = dot(extent, extent) - dr*dr;
  float b = dot(pt, extent) + radius*dr;
  float c = dot(pt, pt) - radius*radius;
  w = 0.0;
  if (abs(a) < 1e-5 * (dot(extent, extent) + dr*dr + 1.0)) {
    if (abs(b) <= 1e-6) return false;
    w = c / (2.0*b);
    return radius + w*dr >= 0.0;
  }
  float disc = b*b - a*c;
  if (disc < 0.0) return false;
  float root = sqrt(disc);
  float w1 = (b + root) / a;
  float w2 = (b - root) / a;
  w = max(w1, w2);
  if (radius + w*dr >= 0.0) return true;
  w = min(w1, w2);
  return radius + w*dr >= 0.0;
}

// The ramp of a gradient painting text (not premultiplied, as baked).
vec4 rampColor(float at) {
  vec4 color = texture2D(ramp, vec2(clamp(at, 0.0, 1.0), 0.5));
  return vec4(color.xyz*color.w, color.w);
}

void main(void) {
  vec4 result;
  float scissor = scissorMask(fpos);
#ifdef EDGE_AA
  float strokeAlpha = strokeMask();
  if (strokeAlpha < strokeThr) discard;
#else
  float strokeAlpha = 1.0;
#endif
  if (type == 0) {
    vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
    float d = clamp((sdroundrect(pt, extent, radius) + feather*0.5) / feather, 0.0, 1.0);
    vec4 color = mix(innerCol, outerCol, d);
    result = color * strokeAlpha * scissor;
  } else if (type == 1) {
    vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
    result = texel(pt) * innerCol * strokeAlpha * scissor;
  } else if (type == 2) {
    result = vec4(1, 1, 1, 1);
  } else if (type == 3) {
    result = texel(ftcoord) * scissor * innerCol;
  } else if (type == 4) {
    vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
    float w;
    result = twoCircles(pt, w) ? texel(vec2(clamp(w, 0.0, 1.0), 0.5)) * innerCol * strokeAlpha * scissor : vec4(0.0);
  } else if (type == 8) {
    // Text painted with a linear gradient: the glyphs' cover times the ramp.
    vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;
    result = rampColor(pt.x) * texture2D(tex, ftcoord).a * innerCol.a * scissor;
  } else if (type == 9) {
    vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;
    float w;
    result = twoCircles(pt, w) ? rampColor(w) * texture2D(tex, ftcoord).a * innerCol.a * scissor : vec4(0.0);
  } else if (type == 5) {
    result = innerCol * texture2D(tex, ftcoord).a * scissor;
  } else {
    result = texture2D(tex, ftcoord) * innerCol.a * falpha;
  }
  gl_FragColor = result;
}
)";

// Texts in a plain colour: the coverage in the texture's alpha times the
// text's colour from its vertices. Colour glyphs (emoji) come from a
// texture that holds colour, with a vertex colour of black at the paint's
// alpha: their own colour times that alpha. Coverage textures sample as
// black, so the second term adds nothing to plain glyphs.
const char* kTextFragmentShader = R"(
precision mediump float;
uniform sampler2D tex;
varying vec2 ftcoord;
varying vec4 fcolour;
void main(void) {
  vec4 texel = texture2D(tex, ftcoord);
  gl_FragColor = fcolour * texel.a + vec4(texel.rgb * fcolour.a, 0.0);
}
)";

// Texts of plain glyphs only: the coverage times the text's colour. A
// software GL shades every pixel of every text quad, so the colour glyphs'
// term is left to the pages that hold colour.
const char* kTextCoverageFragmentShader = R"(
precision mediump float;
uniform sampler2D tex;
varying vec2 ftcoord;
varying vec4 fcolour;
void main(void) {
  gl_FragColor = fcolour * texture2D(tex, ftcoord).a;
}
)";

// The same where the GL takes ES 3's shading language: a text's colour is
// one for its whole quad, so it is not interpolated across the pixels
// (a software GL interpolates every varying at every pixel), and the
// arithmetic is in full floats (a software GL takes mediump as half
// floats, converting each value to and fro).
const char* kTextCoverageFlatVertexShader = R"(#version 300 es
uniform vec2 viewSize;
uniform int flipY;
in vec2 vertex;
in vec2 tcoord;
in vec4 colour;
out vec2 ftcoord;
flat out vec4 fcolour;
void main(void) {
  ftcoord = tcoord;
  fcolour = colour;
  %s
  if (flipY > 0) y = -y;
  gl_Position = vec4(2.0*vertex.x/viewSize.x - 1.0, y, 0, 1);
}
)";

const char* kTextCoverageFlatFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D tex;
in vec2 ftcoord;
flat in vec4 fcolour;
out vec4 fragColour;
void main(void) {
  fragColour = fcolour * texture(tex, ftcoord).a;
}
)";

// In full floats where the GL has them, as the text program (mediump is
// half floats with conversions at every pixel in a software GL).
const char* kSpriteFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D tex;
varying vec2 ftcoord;
varying vec2 fpos;
varying float falpha;
void main(void) {
  gl_FragColor = texture2D(tex, ftcoord) * falpha;
}
)";

// Plain-colour paints, the stencil passes and the clears: the paint's
// colour times the edge's cover, nothing else. The main program runs every
// branch of its fragment stage on every pixel under a software GL, which
// made a canvas-sized fillRect cost more than the rest of a busy frame.
const char* kPlainFragmentShader = R"(
precision mediump float;
uniform vec4 color;
uniform float strokeMult;
varying vec2 ftcoord;
void main(void) {
#ifdef EDGE_AA
  gl_FragColor = color * (min(1.0, (1.0 - abs(ftcoord.x*2.0 - 1.0))*strokeMult) * min(1.0, ftcoord.y));
#else
  gl_FragColor = color;
#endif
}
)";

// The vertex stage of every program: y grows down the view unless the
// target is drawn upside down.
std::string vertexSource(int32_t flipBase, const char* shape = kVertexShader) {
  char body[1024];
  std::snprintf(body, sizeof body, shape,
                flipBase > 0 ? "float y = 1.0 - 2.0*vertex.y/viewSize.y;" : "float y = 2.0*vertex.y/viewSize.y - 1.0;");
  return body;
}

}  // namespace

std::shared_ptr<VectorGLPrograms> VectorGLPrograms::build(int32_t flags, int32_t flipBase) {
  auto programs = std::make_shared<VectorGLPrograms>();
  const std::string vertex = vertexSource(flipBase);
  const char* edge = (flags & kVectorFlagAntialias) ? "#define EDGE_AA 1\n" : "";
  programs->main = buildGLProgram("vector shader", {{kShaderHeader, edge, vertex.c_str()},
                                                    {kShaderHeader, edge, kFragmentShader},
                                                    kVertexAttributes});
  if (!programs->main) return nullptr;
  programs->viewSize = glGetUniformLocation(programs->main, "viewSize");
  programs->tex = glGetUniformLocation(programs->main, "tex");
  programs->ramp = glGetUniformLocation(programs->main, "ramp");
  programs->frag = glGetUniformLocation(programs->main, "frag");
  programs->flipY = glGetUniformLocation(programs->main, "flipY");

  programs->sprite = buildGLProgram("vector sprite shader", {{kShaderHeader, vertex.c_str()},
                                                             {kShaderHeader, kSpriteFragmentShader},
                                                             kVertexAttributes});
  if (programs->sprite) {
    programs->spriteViewSize = glGetUniformLocation(programs->sprite, "viewSize");
    programs->spriteTex = glGetUniformLocation(programs->sprite, "tex");
    programs->spriteFlipY = glGetUniformLocation(programs->sprite, "flipY");
  }

  programs->plain = buildGLProgram("vector plain shader", {{kShaderHeader, edge, vertex.c_str()},
                                                           {kShaderHeader, edge, kPlainFragmentShader},
                                                           kVertexAttributes});
  if (programs->plain) {
    programs->plainViewSize = glGetUniformLocation(programs->plain, "viewSize");
    programs->plainFlipY = glGetUniformLocation(programs->plain, "flipY");
    programs->plainColor = glGetUniformLocation(programs->plain, "color");
    programs->plainStrokeMult = glGetUniformLocation(programs->plain, "strokeMult");
  }

  // The two text programs: vertex colours, the same uniforms.
  const char* colour = "#define VERTEX_COLOUR 1\n";
  // A text program's uniforms, once it linked.
  auto locateText = [](uint32_t program, int32_t* viewSize, int32_t* tex, int32_t* flipY) {
    if (program == 0) return;
    *viewSize = glGetUniformLocation(program, "viewSize");
    *tex = glGetUniformLocation(program, "tex");
    *flipY = glGetUniformLocation(program, "flipY");
  };
  const std::initializer_list<GLAttributeBinding> textAttributes = {{0, "vertex"}, {1, "tcoord"}, {kTextColourAttribute, "colour"}};
  auto buildText = [&](const char* name, const char* fragment, uint32_t* program, int32_t* viewSize, int32_t* tex,
                       int32_t* flipY) {
    *program = buildGLProgram(name, {{kShaderHeader, colour, vertex.c_str()}, {kShaderHeader, colour, fragment},
                                     textAttributes});
    locateText(*program, viewSize, tex, flipY);
  };
  buildText("vector text shader", kTextFragmentShader, &programs->text, &programs->textViewSize, &programs->textTex,
            &programs->textFlipY);
  if (programs->text) {
    const std::string flatVertex = vertexSource(flipBase, kTextCoverageFlatVertexShader);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::strncmp(version, "OpenGL ES 3", 11) == 0) {
      programs->textCoverage = buildGLProgram("vector text coverage shader (flat colour)",
                                              {{flatVertex.c_str()}, {kTextCoverageFlatFragmentShader}, textAttributes});
      locateText(programs->textCoverage, &programs->textCoverageViewSize, &programs->textCoverageTex,
                 &programs->textCoverageFlipY);
    }
    if (!programs->textCoverage) {
      buildText("vector text coverage shader", kTextCoverageFragmentShader, &programs->textCoverage,
                &programs->textCoverageViewSize, &programs->textCoverageTex, &programs->textCoverageFlipY);
    }
  }
  return programs;
}

VectorGLPrograms::~VectorGLPrograms() {
  for (uint32_t program : {main, sprite, plain, text, textCoverage}) {
    if (program) glDeleteProgram(program);
  }
}

std::shared_ptr<const VectorGLPrograms> VectorGLProgramCache::programsFor(int32_t flags, int32_t flipBase) {
  const std::pair<int32_t, bool> key{flags & kVectorFlagAntialias, flipBase > 0};
  std::shared_ptr<const VectorGLPrograms>& programs = built_[key];
  if (!programs) programs = VectorGLPrograms::build(flags, flipBase);
  return programs;
}

}  // namespace vorel
