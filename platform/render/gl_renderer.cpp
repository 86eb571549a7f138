// Sections: shaders, GPU copies (meshes, textures, terrains), targets and
// the frame, the scene pass, the UI pass, the GUI pass, read-back.
#include "platform/render/gl_renderer.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/engine_core.h"
#include "platform/render/camera.h"
#include "platform/render/font.h"
#include "platform/render/sprite_library.h"
#include "platform/resource/mesh.h"
#include "platform/resource/skinning.h"
#include "platform/resource/texture.h"
#include "platform/ui/immediate_gui.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_system.h"

namespace platform {

// ---- shaders ----------------------------------------------------------------

namespace {

// The mesh vertex shader, with SKINNED defined for skinned meshes: each
// vertex blends up to four joint matrices, read from a float texture of
// four texels (the columns) per joint, as GLES 3 also can.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_mvp;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat3 u_uv_transform;
out vec3 v_normal;
out vec2 v_uv;
out vec3 v_world;
#ifdef SKINNED
layout(location = 3) in uvec4 a_joints;
layout(location = 4) in vec4 a_weights;
uniform highp sampler2D u_joint_matrices;
uniform int u_joint_count;
mat4 Joint(uint j) {
  int row = int(j);
  return mat4(texelFetch(u_joint_matrices, ivec2(0, row), 0), texelFetch(u_joint_matrices, ivec2(1, row), 0),
              texelFetch(u_joint_matrices, ivec2(2, row), 0), texelFetch(u_joint_matrices, ivec2(3, row), 0));
}
mat4 SkinMatrix() {
  mat4 sum = mat4(0.0);
  float total = 0.0;
  for (int k = 0; k < 4; ++k) {
    if (a_weights[k] == 0.0) continue;
    if (int(a_joints[k]) >= u_joint_count) return mat4(1.0);
    sum += a_weights[k] * Joint(a_joints[k]);
    total += a_weights[k];
  }
  return total > 0.0 ? sum : mat4(1.0);
}
#endif
void main() {
#ifdef SKINNED
  mat4 skin = SkinMatrix();
  vec4 position = skin * vec4(a_position, 1.0);
  vec3 normal = mat3(skin) * a_normal;
#else
  vec4 position = vec4(a_position, 1.0);
  vec3 normal = a_normal;
#endif
  v_normal = u_normal_matrix * normal;
  vec2 uv = (u_uv_transform * vec3(a_uv, 1.0)).xy;
  v_uv = vec2(uv.x, 1.0 - uv.y);  // texture rows are stored from the top
  v_world = (u_model * position).xyz;
  gl_Position = u_mvp * position;
}
)";

// Alpha modes: 0 opaque (alpha ignored), 1 mask (cut at u_alpha_cutoff),
// 2 blend.
const char* kUnlitFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform int u_alpha_mode;
uniform float u_alpha_cutoff;
out vec4 o_color;
void main() {
  vec4 base = texture(u_texture, v_uv) * u_color;
  if (u_alpha_mode == 1 && base.a < u_alpha_cutoff) discard;
  o_color = vec4(base.rgb, u_alpha_mode == 2 ? base.a : 1.0);
}
)";

// Multiplies texture and colour, lights the result and fades it into the fog by distance from the
// eye. With fog from 10 to 110, a point 60 away gets (60 - 10) / 100 = 0.5, half fog. The max with
// 0.001 keeps the division finite when start and end are equal.
const char* kLitFragment = R"(#version 330 core
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform int u_alpha_mode;
uniform float u_alpha_cutoff;
uniform vec3 u_light_direction;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform vec4 u_fog_color;
uniform vec3 u_fog;  // enabled, start, end
out vec4 o_color;
void main() {
  vec4 base = texture(u_texture, v_uv) * u_color;
  if (u_alpha_mode == 1 && base.a < u_alpha_cutoff) discard;
  vec3 n = normalize(v_normal);
  // Both faces are lit: meshes come with either winding.
  float diffuse = abs(dot(n, normalize(u_light_direction)));
  vec3 lit = base.rgb * (u_ambient + u_light_color * diffuse);
  if (u_fog.x > 0.5) {
    float f = clamp((distance(v_world, u_eye) - u_fog.y) / max(u_fog.z - u_fog.y, 0.001), 0.0, 1.0);
    lit = mix(lit, u_fog_color.rgb, f);
  }
  o_color = vec4(lit, u_alpha_mode == 2 ? base.a : 1.0);
}
)";

// Builds one triangle from gl_VertexID with corners (-1,-1), (3,-1) and (-1,3), which covers the
// whole view without a vertex buffer. Its depth of 1.0 equals the cleared depth, so it passes a
// GL_LEQUAL test but would fail GL_LESS.
const char* kSkyVertex = R"(#version 330 core
out vec2 v_ndc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: behind everything drawn
}
)";

// Unprojects each pixel on the near and far planes and takes the difference as the view ray, which
// holds for perspective and orthographic cameras alike. A texture is read by longitude and
// latitude: straight up gives v = 0, the top row, and +z gives u = 0.5. Without one, the colour
// runs from the horizon to the top colour, reached at dir.y = 0.625 since 0.625 * 1.6 = 1; below
// the horizon it stays the horizon colour.
const char* kSkyFragment = R"(#version 330 core
in vec2 v_ndc;
uniform mat4 u_inverse_view_projection;
uniform vec4 u_top;
uniform vec4 u_horizon;
uniform sampler2D u_texture;
uniform int u_has_texture;
out vec4 o_color;
void main() {
  vec4 far = u_inverse_view_projection * vec4(v_ndc, 1.0, 1.0);
  vec4 near = u_inverse_view_projection * vec4(v_ndc, -1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
  if (u_has_texture == 1) {
    float u = atan(dir.x, dir.z) / 6.2831853 + 0.5;
    float v = acos(clamp(dir.y, -1.0, 1.0)) / 3.1415927;
    o_color = texture(u_texture, vec2(u, v)) * u_top;
  } else {
    float t = clamp(dir.y * 1.6, 0.0, 1.0);
    o_color = mix(u_horizon, u_top, sqrt(t));
  }
}
)";

// A camera's background picture over the whole view (the sky's triangle).
const char* kBackgroundFragment = R"(#version 330 core
in vec2 v_ndc;
uniform sampler2D u_texture;
uniform vec2 u_scale;
uniform vec2 u_offset;
out vec4 o_color;
void main() { o_color = vec4(texture(u_texture, u_offset + v_ndc * u_scale).rgb, 1.0); }
)";

// Serves both the canvases and ImGui: positions are in pixels, and the projection each pass sets
// decides whether y runs up or down.
const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

// With u_alpha_only the texture's red channel is glyph coverage that scales the vertex alpha;
// otherwise the texture is a picture tinted by the vertex colour.
const char* kUiFragment = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform int u_alpha_only;
out vec4 o_color;
void main() {
  vec4 t = texture(u_texture, v_uv);
  o_color = u_alpha_only == 1 ? vec4(v_color.rgb, v_color.a * t.r) : t * v_color;
}
)";

// Full-screen passes: a triangle over the viewport reading the camera's
// picture texel for texel, so a pass that changes nothing copies exactly.
const char* kPassVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// gl_FragCoord counts from the frame's corner while the picture starts at 0, hence the origin. In
// a viewport at x = 640 the first fragment is at 640.5, and 0.5 truncates to texel 0.
const char* kCopyFragment = R"(#version 330 core
uniform sampler2D u_source;
uniform vec2 u_origin;
out vec4 o_color;
void main() { o_color = texelFetch(u_source, ivec2(gl_FragCoord.xy - u_origin), 0); }
)";

// The edges and corners darken softly towards a warm brown; the middle of
// the picture is left exactly as it is.
const char* kVignetteFragment = R"(#version 330 core
uniform sampler2D u_source;
uniform vec2 u_origin;
uniform vec2 u_size;
out vec4 o_color;
void main() {
  vec2 at = gl_FragCoord.xy - u_origin;
  vec4 c = texelFetch(u_source, ivec2(at), 0);
  vec2 d = (at / u_size - 0.5) * 2.0;
  float edge = smoothstep(0.45, 1.35, length(d));
  vec3 shade = mix(vec3(1.0), vec3(0.46, 0.38, 0.31), edge);
  o_color = vec4(c.rgb * shade, c.a);
}
)";

// Joins the prelude and the source as two strings. GLSL wants #version first, so a source that has
// its own line gets the empty prelude. Returns 0 on failure, with the driver's log in error.
GLuint Compile(GLenum kind, const char* source, std::string& error, const char* prelude = "") {
  GLuint s = glCreateShader(kind);
  const char* sources[] = {prelude, source};
  glShaderSource(s, 2, sources, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("a shader does not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Looks uniforms up by name on each call. A name the program does not use gives -1, which
// glUniform ignores, so shared code may set values that only some shaders read.
struct Program {
  GLuint id = 0;
  GLint Uniform(const char* name) const { return glGetUniformLocation(id, name); }
};

}  // namespace

// A program added here also has to be linked in Init, counted in live_.programs there and deleted
// in the destructor's list.
struct GlRenderer::Programs {
  Program unlit, lit, skinned_unlit, skinned_lit, sky, ui, background, copy, vignette;
};

namespace {

// The mesh vertex source carries no #version line, so one of these two preludes has to come before
// it.
constexpr const char* kMeshPrelude = "#version 330 core\n";
constexpr const char* kSkinnedPrelude = "#version 330 core\n#define SKINNED 1\n";

// The prelude goes to the vertex shader only, since the fragment sources have their own #version.
// Once attached, the shaders are marked for deletion and go with the program. After a failed link
// the id stays in out, so the renderer's destructor still deletes that program.
bool Link(const char* vs, const char* fs, Program& out, std::string& error, const char* vs_prelude = "") {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error, vs_prelude);
  GLuint f = v ? Compile(GL_FRAGMENT_SHADER, fs, error) : 0;
  if (!v || !f) return false;
  out.id = glCreateProgram();
  glAttachShader(out.id, v);
  glAttachShader(out.id, f);
  glLinkProgram(out.id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(out.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    error = "a shader program does not link";
    return false;
  }
  return true;
}

}  // namespace

// ---- GPU copies ---------------------------------------------------------------

struct GlRenderer::GpuMesh {
  // Weak, so the cached copy does not keep the mesh alive and Sweep can see when it is gone.
  std::weak_ptr<Mesh> source;
  // The mesh's version plus one at the last upload. A new entry's 0 therefore does not match a
  // mesh that is still at version 0.
  uint64_t version = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLuint skin_vbo = 0;  // joint indices and weights, for skinned meshes
  std::vector<std::pair<size_t, GLsizei>> submeshes;  // byte offset, index count
};

// The texture counterpart of GpuMesh, with the same weak source and the same version plus one.
struct GlRenderer::GpuTexture {
  std::weak_ptr<Texture2D> source;
  uint64_t version = 0;
  GLuint id = 0;
};

// The mesh built for a terrain, with the inputs it was built from for comparison on the next draw.
// The mesh stays null when the heights do not fill the grid.
struct GlRenderer::TerrainMesh {
  WeakRef<Terrain> owner;
  int resolution = 0;
  Vec3 size{0, 0, 0};
  size_t heights_hash = 0;
  std::shared_ptr<Mesh> mesh;
};

GlRenderer::GlRenderer(std::unique_ptr<GlContext> context, EngineCore& core)
    : context_(std::move(context)),
      sprites_(std::make_unique<SpriteLibrary>(core.streamingAssets(), core.log())),
      programs_(std::make_unique<Programs>()) {
  // One opaque white texel stands in wherever no texture is given: multiplying by it leaves the
  // colour as it is, so the shaders need no untextured variant. The renderer holds it for its
  // whole life, so Sweep does not drop its GPU copy.
  white_ = std::make_shared<Texture2D>(1, 1, "white");
  white_->pixels().assign(4, 255);
}

// The context has to be current before Init makes its first GL objects. When Init fails,
// destroying the half-built renderer frees what was made so far. A missing font is no failure:
// DrawGraphic skips texts while font_ is null.
std::unique_ptr<GlRenderer> GlRenderer::Create(std::unique_ptr<GlContext> context, EngineCore& core,
                                               std::string& error, bool draw_frames) {
  if (!context || !context->MakeCurrent()) {
    error = "no GL context to draw in";
    return nullptr;
  }
  std::unique_ptr<GlRenderer> r(new GlRenderer(std::move(context), core));
  // When false, RenderFrame only sweeps, and pictures are drawn on request by Capture and the
  // camera pictures.
  r->draw_frames_ = draw_frames;
  if (!r->Init(error)) return nullptr;
  // The UI font: shipped with the app, or the system's DejaVu Sans.
  auto ttf = core.streamingAssets().ReadAllBytes("fonts/DejaVuSans.ttf");
  if (!ttf) ttf = ReadFileBytes(core.settings().Get("ui.font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  if (ttf) r->font_ = Font::Load(*ttf);
  if (!r->font_) core.log().Warning("Renderer: no UI font; texts are not drawn");
  return r;
}

bool GlRenderer::Init(std::string& error) {
  // epoxy packs the version as ten times the major number plus the minor, so 3.3 reads as 33.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed, this context has " + std::to_string(epoxy_gl_version());
    return false;
  }
  // The chain stops at the first failure, so error keeps the message of the program that caused
  // it.
  if (!Link(kMeshVertex, kUnlitFragment, programs_->unlit, error, kMeshPrelude) ||
      !Link(kMeshVertex, kLitFragment, programs_->lit, error, kMeshPrelude) ||
      !Link(kMeshVertex, kUnlitFragment, programs_->skinned_unlit, error, kSkinnedPrelude) ||
      !Link(kMeshVertex, kLitFragment, programs_->skinned_lit, error, kSkinnedPrelude) ||
      !Link(kSkyVertex, kSkyFragment, programs_->sky, error) ||
      !Link(kUiVertex, kUiFragment, programs_->ui, error) ||
      !Link(kSkyVertex, kBackgroundFragment, programs_->background, error) ||
      !Link(kPassVertex, kCopyFragment, programs_->copy, error) ||
      !Link(kPassVertex, kVignetteFragment, programs_->vignette, error))
    return false;
  live_.programs = 9;
  if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    const std::string renderer = name;
    // These are names under which Mesa's software rasterisers report themselves.
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
      draws_on_cpu_ |= renderer.find(software) != std::string::npos;
  }
  // Only the name is made here; UploadJointMatrices gives the texture its size and contents on
  // each upload.
  glGenTextures(1, &joint_texture_);
  live_.textures += 1;
  // This one stays without attributes. The full-screen triangles get their corners from
  // gl_VertexID, but a core profile refuses to draw without a vertex array bound.
  glGenVertexArrays(1, &sky_vao_);
  glGenVertexArrays(1, &ui_vao_);
  glGenBuffers(1, &ui_vbo_);
  glBindVertexArray(ui_vao_);
  // The buffer has to be bound before the attribute calls, because each glVertexAttribPointer
  // records the current array buffer in the vertex array. A vertex is 8 floats: position at byte
  // 0, texture coordinates at 8 and colour at 16, with a stride of 32. Flush and the quads in
  // DrawGraphic rely on this layout.
  glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  glGenVertexArrays(1, &gui_vao_);
  glGenBuffers(1, &gui_vbo_);
  glGenBuffers(1, &gui_ibo_);
  glBindVertexArray(gui_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, gui_vbo_);
  // Unlike the array buffer, the element buffer binding itself belongs to the vertex array, so it
  // has to be bound while gui_vao_ is.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gui_ibo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // ImGui packs its colour into four bytes; GL_TRUE maps 0..255 to 0..1, as the shared UI shader
  // expects.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  // Matches the sky, UI and GUI vertex arrays, and the UI vertex, GUI vertex and GUI index
  // buffers.
  live_.vertex_arrays += 3;
  live_.buffers += 3;
  return true;
}

// Deleting needs this context current; without it the GL calls are skipped. After an Init that
// stopped early many names are still 0, and GL's delete calls ignore 0.
GlRenderer::~GlRenderer() {
  if (!context_ || !context_->MakeCurrent()) return;
  if (frame_fence_) glDeleteSync(frame_fence_);
  for (auto& [_, m] : meshes_) {
    glDeleteVertexArrays(1, &m->vao);
    glDeleteBuffers(1, &m->vbo);
    glDeleteBuffers(1, &m->ibo);
    if (m->skin_vbo) glDeleteBuffers(1, &m->skin_vbo);
  }
  for (auto& [_, t] : textures_) glDeleteTextures(1, &t->id);
  glDeleteTextures(1, &font_texture_);
  glDeleteTextures(1, &gui_font_texture_);
  glDeleteVertexArrays(1, &sky_vao_);
  glDeleteVertexArrays(1, &ui_vao_);
  glDeleteVertexArrays(1, &gui_vao_);
  glDeleteBuffers(1, &ui_vbo_);
  glDeleteBuffers(1, &gui_vbo_);
  glDeleteBuffers(1, &gui_ibo_);
  FreeTarget(screen_);
  FreeTarget(capture_);
  for (PassTarget& t : pass_targets_) FreeTarget(t.target);
  glDeleteTextures(1, &joint_texture_);
  for (Program* p : {&programs_->unlit, &programs_->lit, &programs_->skinned_unlit,
                     &programs_->skinned_lit, &programs_->sky, &programs_->ui,
                     &programs_->background, &programs_->copy, &programs_->vignette})
    glDeleteProgram(p->id);
}

// Returns the vertex array and the total index count, uploading when the cached copy is out of
// date. The cache is keyed by address, so the weak pointer is compared too: a new mesh may sit
// where a dead one was and must not get its buffers. A changed mesh keeps its GL names and gets
// new contents. The mesh must not be null and the context must be current.
GlRenderer::MeshBuffers GlRenderer::BuffersOf(const std::shared_ptr<Mesh>& mesh) {
  auto& slot = meshes_[mesh.get()];
  if (slot && slot->source.lock() == mesh && slot->version == mesh->version() + 1) {
    GLsizei count = 0;
    for (auto& s : slot->submeshes) count += s.second;
    return {slot->vao, static_cast<unsigned>(count)};
  }
  if (!slot) {
    slot = std::make_unique<GpuMesh>();
    glGenVertexArrays(1, &slot->vao);
    glGenBuffers(1, &slot->vbo);
    glGenBuffers(1, &slot->ibo);
    live_.vertex_arrays += 1;
    live_.buffers += 2;
  }
  slot->source = mesh;
  slot->version = mesh->version() + 1;
  const size_t n = mesh->positions.size();
  // Interleaves position, normal and texture coordinates as 8 floats. A vertex without a normal
  // points up, and one without coordinates gets (0, 0), so shorter arrays still give a full
  // vertex.
  std::vector<float> vertices(n * 8);
  for (size_t i = 0; i < n; ++i) {
    float* v = &vertices[i * 8];
    const Vec3 p = mesh->positions[i];
    const Vec3 nm = i < mesh->normals.size() ? mesh->normals[i] : Vec3(0, 1, 0);
    const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0, 0);
    v[0] = p.x, v[1] = p.y, v[2] = p.z, v[3] = nm.x, v[4] = nm.y, v[5] = nm.z, v[6] = uv.x, v[7] = uv.y;
  }
  std::vector<uint32_t> indices;
  slot->submeshes.clear();
  for (const auto& s : mesh->submeshes) {
    // The submeshes lie one after another in a single index buffer. With 6 and then 3 indices the
    // entries are {0, 6} and {24, 3}, as each index takes 4 bytes.
    slot->submeshes.push_back({indices.size() * sizeof(uint32_t), static_cast<GLsizei>(s.size())});
    for (uint32_t i : s) indices.push_back(i < n ? i : 0);  // a stray index draws nothing harmful
  }
  glBindVertexArray(slot->vao);
  // The vertex array has to be bound already: it records the attribute pointers and the element
  // buffer that DrawMesh later uses by binding the array alone.
  glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
  if (mesh->hasSkin()) {
    struct SkinVertex {
      uint16_t joints[4];
      float weights[4];
    };
    // Reads joint indices and weights for each position, so a mesh that reports a skin needs
    // entries for all of its vertices.
    std::vector<SkinVertex> skin(n);
    for (size_t i = 0; i < n; ++i)
      for (int k = 0; k < 4; ++k) skin[i].joints[k] = mesh->jointIndices[i][k], skin[i].weights[k] = mesh->jointWeights[i][k];
    if (!slot->skin_vbo) {
      glGenBuffers(1, &slot->skin_vbo);
      live_.buffers += 1;
    }
    glBindBuffer(GL_ARRAY_BUFFER, slot->skin_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skin.size() * sizeof(SkinVertex)), skin.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(3);
    glVertexAttribIPointer(3, 4, GL_UNSIGNED_SHORT, sizeof(SkinVertex), reinterpret_cast<void*>(offsetof(SkinVertex, joints)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), reinterpret_cast<void*>(offsetof(SkinVertex, weights)));
  } else {
    // The vertex array is reused across versions of a mesh, so attributes left on by an earlier
    // skinned version are turned off.
    glDisableVertexAttribArray(3);
    glDisableVertexAttribArray(4);
  }
  glBindVertexArray(0);
  return {slot->vao, static_cast<unsigned>(indices.size())};
}

// Uploads ahead of the first draw, so that the draw finds the copy ready. Null is ignored here,
// whereas TextureId would answer it with the white texture.
void GlRenderer::Prepare(const std::shared_ptr<Texture2D>& texture) {
  if (texture) TextureId(texture);
}

void GlRenderer::Prepare(const std::shared_ptr<Mesh>& mesh) {
  if (mesh) BuffersOf(mesh);
}

// Returns the GL name of an up-to-date copy, or of the white texel for null. An upload binds the
// texture on the active unit but a cache hit binds nothing, so callers have to bind the returned
// name themselves. Address reuse is caught as in BuffersOf.
unsigned GlRenderer::TextureId(const std::shared_ptr<Texture2D>& texture) {
  const std::shared_ptr<Texture2D>& t = texture ? texture : white_;
  auto& slot = textures_[t.get()];
  if (slot && slot->source.lock() == t && slot->version == t->version() + 1) return slot->id;
  if (!slot) {
    slot = std::make_unique<GpuTexture>();
    glGenTextures(1, &slot->id);
    live_.textures += 1;
  }
  slot->source = t;
  slot->version = t->version() + 1;
  glBindTexture(GL_TEXTURE_2D, slot->id);
  // UploadJointMatrices sets 4, and pixel store settings are global to the context, so each upload
  // sets its own value.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t->pixels().data());
  if (t->mipmaps()) glGenerateMipmap(GL_TEXTURE_2D);
  // A mipmap filter on a texture that lacks its smaller levels makes it incomplete, and it would
  // sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->mipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Terrain coordinates run to 8 and rely on repeating.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return slot->id;
}

// Returns the cached mesh while the owner, resolution, size and a hash of the heights are
// unchanged. The hash takes in the number of heights and every 97th value, which keeps the check
// on each draw cheap.
std::shared_ptr<Mesh> GlRenderer::TerrainMeshOf(const Terrain& terrain) {
  size_t hash = terrain.heights.size();
  for (size_t i = 0; i < terrain.heights.size(); i += 97) hash = hash * 31 + static_cast<size_t>(terrain.heights[i] * 1e5f);
  auto& slot = terrains_[&terrain];
  if (slot && slot->owner.get() == &terrain && slot->resolution == terrain.resolution && slot->size == terrain.size &&
      slot->heights_hash == hash)
    return slot->mesh;
  // The inputs are stored before the grid is checked, so a terrain whose heights do not fit is
  // remembered with a null mesh and costs only the comparison until its inputs change.
  slot = std::make_unique<TerrainMesh>();
  slot->owner = const_cast<Terrain*>(&terrain);
  slot->resolution = terrain.resolution;
  slot->size = terrain.size;
  slot->heights_hash = hash;
  int n = terrain.resolution;
  if (n < 2 || terrain.heights.size() != static_cast<size_t>(n) * n) return nullptr;
  auto mesh = std::make_shared<Mesh>();
  mesh->submeshes.emplace_back();
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // Dividing by n - 1 puts the last row on the far edge: with n = 3 and a width of 100, x
      // becomes 0, 50 and 100. Heights are scaled by size.y.
      mesh->positions.push_back({terrain.size.x * x / (n - 1), terrain.size.y * terrain.HeightAt(x, z),
                                 terrain.size.z * z / (n - 1)});
      // The texture repeats 8 times across the terrain, whatever its resolution.
      mesh->uvs.push_back({static_cast<float>(x) / (n - 1) * 8, static_cast<float>(z) / (n - 1) * 8});
    }
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      // a and b are neighbours along x, and c and d the same pair one row further. With n = 3 the
      // cell at x = 1, z = 0 has a = 1, b = 2, c = 4, d = 5 and gives the triangles 1 4 2 and 2 4
      // 5.
      uint32_t a = static_cast<uint32_t>(z * n + x), b = a + 1, c = a + static_cast<uint32_t>(n), d = c + 1;
      mesh->submeshes[0].insert(mesh->submeshes[0].end(), {a, c, b, b, c, d});
    }
  mesh->ComputeNormals();
  slot->mesh = mesh;
  return mesh;
}

// Drops copies whose source is gone. Terrains go first because their entries own the generated
// meshes: once an entry is erased its mesh can expire, and the mesh loop below frees its buffers
// in the same sweep. Deleting needs the context current, which RenderFrame sees to.
void GlRenderer::Sweep() {
  for (auto it = terrains_.begin(); it != terrains_.end();)
    it = it->second->owner ? std::next(it) : terrains_.erase(it);
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (!it->second->source.expired()) {
      ++it;
      continue;
    }
    glDeleteVertexArrays(1, &it->second->vao);
    glDeleteBuffers(1, &it->second->vbo);
    glDeleteBuffers(1, &it->second->ibo);
    live_.vertex_arrays -= 1;
    live_.buffers -= 2;
    // The skin buffer is made only for meshes that have had a skin, so it is counted apart from
    // the two fixed buffers.
    if (it->second->skin_vbo) {
      glDeleteBuffers(1, &it->second->skin_vbo);
      live_.buffers -= 1;
    }
    it = meshes_.erase(it);
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (!it->second->source.expired()) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &it->second->id);
    live_.textures -= 1;
    it = textures_.erase(it);
  }
}

// ---- targets and the frame ----------------------------------------------------------

bool GlRenderer::EnsureTarget(Target& t, int width, int height) {
  // A minimised or not yet sized screen may report 0, and an attachment of zero size would leave
  // the framebuffer incomplete.
  width = std::max(1, width), height = std::max(1, height);
  // A target of the right size is returned as it is, with its old contents and without being
  // bound; a new one is left bound. Callers therefore bind the framebuffer they need themselves.
  if (t.fbo && t.width == width && t.height == height) return true;
  FreeTarget(t);
  glGenFramebuffers(1, &t.fbo);
  glGenTextures(1, &t.color);
  glGenRenderbuffers(1, &t.depth);
  live_.framebuffers += 1;
  live_.textures += 1;
  live_.renderbuffers += 1;
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Targets share this depth format, which lets RenderPassPicture blit depth from one to another:
  // GL requires matching formats for that.
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  t.width = width, t.height = height;
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void GlRenderer::FreeTarget(Target& t) {
  // An fbo of 0 marks an empty target, so freeing one twice changes nothing. The reset at the end
  // restores that mark and clears the size, which makes EnsureTarget build anew.
  if (!t.fbo) return;
  glDeleteFramebuffers(1, &t.fbo);
  glDeleteTextures(1, &t.color);
  glDeleteRenderbuffers(1, &t.depth);
  live_.framebuffers -= 1;
  live_.textures -= 1;
  live_.renderbuffers -= 1;
  t = {};
}

// The sweeps come before the draw_frames_ test, so a renderer that only makes pictures on request
// still gives back GPU memory. The frame is drawn off screen even with a window, and screen_ keeps
// it for Screenshot.
void GlRenderer::RenderFrame(EngineCore& core) {
  if (!context_->MakeCurrent()) return;
  Sweep();
  SweepPassTargets();
  if (!draw_frames_) return;
  int w = core.screen().width(), h = core.screen().height();
  if (!EnsureTarget(screen_, w, h)) return;
  DrawView(core, screen_, true);
  if (context_->hasWindow()) {
    // Both sides have the same size, so nearest filtering copies pixel for pixel. Framebuffer 0 is
    // the window's.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->Present();
  } else {
    if (frame_fence_) {
      // With no Present to hold it back, a headless loop could queue frames without end. Waiting
      // for the fence of the previous frame keeps the CPU at most one frame ahead. The flush bit
      // sends pending commands off first, since the wait has no timeout and would hang on a fence
      // that never reached the GPU.
      glClientWaitSync(frame_fence_, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      glDeleteSync(frame_fence_);
    }
    frame_fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
}

// The order matters: the scene lists are gathered before any camera draws, frame readers copy the
// picture while it is still free of UI, then canvases and last the GUI go on top. The address test
// limits those copies to the real frame, so a Capture into its own target does not feed a waiting
// reader.
void GlRenderer::DrawView(EngineCore& core, Target& target, bool with_ui) {
  GatherScene(core);
  DrawCameraList(core, scene_.cameras, target);
  if (&target == &screen_) CopyCameraPassToReaders(target);
  if (!with_ui) return;
  DrawCanvases(core, target.width, target.height);
  const ImmediateGui& gui = core.service<ImmediateGui>();
  if (gui.hasDrawers()) DrawGui(gui.drawData(), target.width, target.height);
}

// ---- camera viewports and full-screen passes ---------------------------------------

// Clears `target` and draws each camera into its share of it, through its
// pass if it has one. The pictures of passes that do not build on the frame
// (their cameras clear) are drawn first, so that the frame is cleared,
// composed and stored in one go (a tiled software driver writes it out
// once instead of twice).
void GlRenderer::DrawCameraList(EngineCore& core, const std::vector<Camera*>& cameras,
                                Target& target) {
  // Pass pictures lent out during this call. Each stays marked as in use until the last loop, so
  // another camera of the same size cannot be handed a picture that is still to be composed.
  std::vector<std::pair<const Camera*, Target*>> pictures;
  for (Camera* c : cameras) {
    const Viewport v = ViewportOf(*c, target);
    if (!c->postProcess || v.width <= 0 || v.height <= 0) continue;
    // These two build on what earlier cameras have left in the frame, so their pictures have to
    // wait for their turn in the loop below.
    if (c->clearFlags == CameraClear::kDepthOnly || c->clearFlags == CameraClear::kNothing)
      continue;
    if (Target* picture = RenderPassPicture(core, *c, nullptr, v))
      pictures.emplace_back(c, picture);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glViewport(0, 0, target.width, target.height);
  // glClear obeys the scissor box, so a leftover one would leave part of the frame uncleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  // When every camera comes as a finished picture, nothing drawn into the
  // frame tests depth (the canvases do not): its depth is left alone, so a
  // software driver does not write it.
  const bool frame_uses_depth = std::any_of(cameras.begin(), cameras.end(), [&](const Camera* c) {
    const Viewport v = ViewportOf(*c, target);
    if (v.width <= 0 || v.height <= 0) return false;
    return std::none_of(pictures.begin(), pictures.end(),
                        [c](const auto& p) { return p.first == c; });
  });
  glClear(frame_uses_depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
  for (Camera* c : cameras) {
    const Viewport v = ViewportOf(*c, target);
    if (v.width <= 0 || v.height <= 0) continue;
    const float aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
    if (c->postProcess) {
      auto ready = std::find_if(pictures.begin(), pictures.end(),
                                [c](const auto& p) { return p.first == c; });
      // A picture made early is used as it is; otherwise it is drawn now, starting from the frame
      // as it stands. A null here falls through to drawing the camera straight into the frame.
      Target* picture =
          ready != pictures.end() ? ready->second : RenderPassPicture(core, *c, &target, v);
      if (picture) {
        // Added so that the last loop releases it. This may move the vector's storage and
        // invalidate ready, which is not used after this point.
        if (ready == pictures.end()) pictures.emplace_back(c, picture);
        ComposePass(core, *c, target, v, *picture);
        continue;
      }
      core.log().Error("Renderer: no target for the camera's post-process pass; drawn without it");
    }
    glViewport(v.x, v.y, v.width, v.height);
    // The camera's clear stays inside its share of the frame.
    const bool part = v.x > 0 || v.y > 0 || v.width < target.width || v.height < target.height;
    // glClear ignores the viewport, so the scissor box is what confines it. For a camera that
    // fills the target the box would change nothing.
    if (part) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(v.x, v.y, v.width, v.height);
    }
    DrawCamera(core, *c, aspect);
    glDisable(GL_SCISSOR_TEST);
  }
  glViewport(0, 0, target.width, target.height);
  for (const auto& [camera, picture] : pictures) ReleasePassTarget(picture);
}

// Rounds the two edges rather than the size, so neighbouring cameras meet without gap or overlap.
// In a target 101 wide, halves split at 0.5 share the edge round(50.5) = 51: one is 51 wide, the
// other starts at 51 and is 50 wide. A rect wholly outside the target clamps to zero size, which
// callers skip.
GlRenderer::Viewport GlRenderer::ViewportOf(const Camera& camera, const Target& target) const {
  const ViewportRect& r = camera.rect;
  auto at = [](float share, int size) {
    return static_cast<int>(std::lround(std::clamp(share, 0.0f, 1.0f) * static_cast<float>(size)));
  };
  const int x0 = at(r.x, target.width), y0 = at(r.y, target.height);
  const int x1 = at(r.x + r.width, target.width), y1 = at(r.y + r.height, target.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Lends a free target of exactly this size or makes one. DrawCameraList holds returned pointers
// while it asks for more, so pass_targets_ has to keep its elements in place when it grows at the
// end. A lent target still shows its old contents.
GlRenderer::Target* GlRenderer::AcquirePassTarget(int width, int height) {
  for (PassTarget& t : pass_targets_)
    if (!t.in_use && t.target.width == width && t.target.height == height) {
      t.in_use = t.used = true;
      return &t.target;
    }
  pass_targets_.emplace_back();
  PassTarget& made = pass_targets_.back();
  // A failed target may still hold GL names, so it is freed before its entry is removed.
  if (!EnsureTarget(made.target, width, height)) {
    FreeTarget(made.target);
    pass_targets_.pop_back();
    return nullptr;
  }
  made.in_use = made.used = true;
  return &made.target;
}

// A pass target not used since the last frame is given back.
void GlRenderer::SweepPassTargets() {
  // Acquiring sets used and the sweep clears it. A target thus outlives the first sweep after its
  // use and is freed at the next one unless it was acquired in between, which spares steady
  // cameras a new allocation each frame.
  for (auto it = pass_targets_.begin(); it != pass_targets_.end();) {
    if (it->used) {
      it->used = false;
      ++it;
      continue;
    }
    FreeTarget(it->target);
    it = pass_targets_.erase(it);
  }
}

// An unknown name falls back to the plain copy, so the camera still shows its picture. The set
// remembers the names already reported, and the warning comes once per name instead of once per
// frame; the log takes at most 80 characters of it.
unsigned GlRenderer::PassProgram(EngineCore& core, const std::string& shader) {
  if (shader == "PostProcess/Vignette") return programs_->vignette.id;
  if (shader != "PostProcess/Copy" && warned_pass_shaders_.insert(shader).second)
    core.log().Warning("Renderer: no post-process shader \"" + shader.substr(0, 80) +
                       "\"; the picture is copied plainly");
  return programs_->copy.id;
}

// The camera's picture, drawn into a target of its viewport's size; one
// that clears nothing starts from what `frame` already shows there (its
// colour, and its depth too when it keeps that). Null when no target can be
// had.
GlRenderer::Target* GlRenderer::RenderPassPicture(EngineCore& core, const Camera& camera,
                                                  Target* frame, const Viewport& v) {
  // The picture has the viewport's size with its corner at 0, so the blit below shifts by v.x and
  // v.y, and ComposePass shifts back.
  Target* picture = AcquirePassTarget(v.width, v.height);
  if (!picture) return nullptr;
  if (frame) {
    // A depth-only camera clears depth itself, so only colour is worth copying; one that clears
    // nothing also has to be hidden by what earlier cameras drew. GL accepts depth blits only with
    // GL_NEAREST, and source and destination have equal sizes here.
    const GLbitfield kept = camera.clearFlags == CameraClear::kNothing
                                ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
                                : GL_COLOR_BUFFER_BIT;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture->fbo);
    glBlitFramebuffer(v.x, v.y, v.x + v.width, v.y + v.height, 0, 0, v.width, v.height, kept,
                      GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, picture->fbo);
  glViewport(0, 0, v.width, v.height);
  glDisable(GL_SCISSOR_TEST);
  // The camera's own clear (depth, and a colour or the sky over every
  // pixel) is the picture's only clear.
  DrawCamera(core, camera, static_cast<float>(v.width) / static_cast<float>(v.height));
  // Only its colour is read from here on: its depth need not be kept.
  const GLenum depth = GL_DEPTH_STENCIL_ATTACHMENT;
  glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);
  return picture;
}

// The picture drawn into the camera's share of `frame` through its material.
void GlRenderer::ComposePass(EngineCore& core, const Camera& camera, Target& frame,
                             const Viewport& v, const Target& picture) {
  glBindFramebuffer(GL_FRAMEBUFFER, frame.fbo);
  glViewport(v.x, v.y, v.width, v.height);
  // The picture replaces the pixels of its viewport, without a depth test or blending; the effect
  // has already taken the old contents into account where the camera kept them.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  // Wraps the bare id to use the lookup by name; it owns nothing. The camera must have a
  // postProcess material, which DrawCameraList checks.
  const Program p{PassProgram(core, camera.postProcess->shader)};
  glUseProgram(p.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, picture.color);
  glUniform1i(p.Uniform("u_source"), 0);
  glUniform2f(p.Uniform("u_origin"), static_cast<float>(v.x), static_cast<float>(v.y));
  // Only the vignette reads the size; the copy shader has no such uniform and the call is ignored
  // there.
  glUniform2f(p.Uniform("u_size"), static_cast<float>(v.width), static_cast<float>(v.height));
  glBindVertexArray(sky_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

// Only marks the target as free again. Its GL objects stay for the next AcquirePassTarget until
// SweepPassTargets finds them idle.
void GlRenderer::ReleasePassTarget(Target* target) {
  for (PassTarget& t : pass_targets_)
    if (&t.target == target) t.in_use = false;
}

// ---- the scene pass ---------------------------------------------------------------

void GlRenderer::DrawCamera(EngineCore& core, const Camera& camera, float aspect) {
  // Draws into whatever framebuffer, viewport and scissor box the caller has set, and takes its
  // surfaces from scene_, so GatherScene has to have run for this frame or picture. From here on
  // the order is clear, background, opaque surfaces, sky, blended surfaces.
  const RenderSettings& settings = core.service<RenderSettings>();
  Mat4 projection = camera.ProjectionMatrix(aspect);
  Mat4 view = camera.ViewMatrix();
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);  // meshes arrive with either winding
  switch (camera.clearFlags) {
    case CameraClear::kSolidColor:
      glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClear::kSkybox:
      // The colour is left uncleared because the sky, or the surfaces in front of it, covers each
      // pixel of the view.
      glClear(GL_DEPTH_BUFFER_BIT);
      // Under a camera picture the sky goes first; else after the opaque
      // surfaces (below).
      if (camera.backgroundTexture) DrawSky(settings, view, projection, false);
      break;
    case CameraClear::kDepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClear::kNothing: break;
  }
  // Comes after the clear and any sky, and before the surfaces, since it paints over the whole
  // view.
  if (camera.backgroundTexture) DrawBackground(camera, aspect);
  glEnable(GL_DEPTH_TEST);
  // The sky lies exactly at the cleared depth of 1, so equal depths have to pass.
  glDepthFunc(GL_LEQUAL);
  const Mat4 view_projection = projection * view;
  const Vec3 eye = camera.transform().position();
  // Opaque and cut-out surfaces first; then the blended ones, farthest
  // first, over them without hiding what lies behind.
  struct Blended {
    MeshRenderer* renderer;
    float distance;
  };
  std::vector<Blended> blended;
  auto draw = [&](MeshRenderer& r, DrawPass pass) {
    const Mat4 model = r.transform().localToWorldMatrix();
    if (r.skinned()) {
      // Worked out again for each pass, so a skinned renderer that has both opaque and blended
      // parts does this twice per camera.
      const std::vector<Mat4> skin = SkinMatrices(r);
      DrawMesh(r.mesh, r.materials, model, view_projection, settings, eye, pass, &skin);
    } else {
      DrawMesh(r.mesh, r.materials, model, view_projection, settings, eye, pass, nullptr);
    }
  };
  bool drew_surfaces = false;
  for (MeshRenderer* r : scene_.renderers) {
    if (!r->isActiveAndEnabled() || !r->mesh) continue;
    draw(*r, DrawPass::kOpaque);
    drew_surfaces = true;
    // One blended material is enough to queue the renderer for the second pass. DrawMesh picks the
    // submeshes that belong to each pass, so a mixed renderer is drawn in both without drawing a
    // part twice. Distance is taken to the renderer's origin, not to its single triangles.
    if (std::any_of(r->materials.begin(), r->materials.end(),
                    [](const auto& m) { return m && m->alphaMode == AlphaMode::kBlend; }))
      blended.push_back({r, glm::distance(eye, r->transform().position())});
  }
  for (Terrain* t : scene_.terrains) {
    if (!t->isActiveAndEnabled()) continue;
    if (auto mesh = TerrainMeshOf(*t)) {
      DrawMesh(mesh, {t->material}, t->transform().localToWorldMatrix(), view_projection, settings, eye,
               DrawPass::kOpaque, nullptr);
      drew_surfaces = true;
    }
  }
  // Drawn behind the opaque surfaces, the sky is only shaded where none
  // covers it (with nothing drawn there is no depth to test); the blended
  // ones then go over both.
  if (camera.clearFlags == CameraClear::kSkybox && !camera.backgroundTexture)
    DrawSky(settings, view, projection, drew_surfaces);
  if (!blended.empty()) {
    // The stable sort keeps renderers at equal distance in their gathered order, so they do not
    // swap from frame to frame.
    std::stable_sort(blended.begin(), blended.end(),
                     [](const Blended& a, const Blended& b) { return a.distance > b.distance; });
    glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque picture stays opaque. A surface of alpha 0.5
    // over alpha 1 gives 0.5 + 1 * 0.5 = 1; with GL_SRC_ALPHA for alpha as well it would give 0.25
    // + 0.5 = 0.75, and read-back pictures would turn partly transparent.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const Blended& b : blended) draw(*b.renderer, DrawPass::kBlended);
    // Has to be restored: glClear obeys the depth mask too, so the next camera's depth would
    // otherwise not be cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  glDisable(GL_DEPTH_TEST);
}

// Fills the current viewport with the camera's picture. With the depth test off GL writes no depth
// either, so surfaces drawn later are not hidden by it.
void GlRenderer::DrawBackground(const Camera& camera, float aspect) {
  const Program& p = programs_->background;
  glUseProgram(p.id);
  Vec2 scale, offset;
  // Fills scale and offset for the shader, which samples at offset + ndc * scale. With both at
  // 0.5, ndc from -1 to 1 covers the texture from 0 to 1.
  camera.BackgroundMapping(aspect, scale, offset);
  glUniform2f(p.Uniform("u_scale"), scale.x, scale.y);
  glUniform2f(p.Uniform("u_offset"), offset.x, offset.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureId(camera.backgroundTexture));
  glUniform1i(p.Uniform("u_texture"), 0);
  glDisable(GL_DEPTH_TEST);
  glBindVertexArray(sky_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

// Paints the sky over the view, or only over pixels that no surface covers when behind_surfaces is
// set. Leaves the depth test on and depth writes enabled, whichever way it was called.
void GlRenderer::DrawSky(const RenderSettings& settings, const Mat4& view, const Mat4& projection,
                         bool behind_surfaces) {
  const Program& p = programs_->sky;
  glUseProgram(p.id);
  Color top = settings.skybox ? settings.skybox->color : Color{0.36f, 0.55f, 0.85f, 1};
  // The horizon takes the fog colour, so surfaces that fade out fully match the untextured sky
  // they end against.
  Color horizon = settings.fogColor;
  glUniformMatrix4fv(p.Uniform("u_inverse_view_projection"), 1, GL_FALSE, glm::value_ptr(glm::inverse(projection * view)));
  glUniform4f(p.Uniform("u_top"), top.r, top.g, top.b, 1);
  glUniform4f(p.Uniform("u_horizon"), horizon.r, horizon.g, horizon.b, 1);
  bool textured = settings.skybox && settings.skybox->mainTexture;
  glUniform1i(p.Uniform("u_has_texture"), textured ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  // The white texel is bound when there is no sky texture, so the sampler does not point at a
  // leftover texture.
  glBindTexture(GL_TEXTURE_2D, TextureId(textured ? settings.skybox->mainTexture : nullptr));
  glUniform1i(p.Uniform("u_texture"), 0);
  // Where a surface is nearer than the far plane, the sky is not drawn.
  if (behind_surfaces) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  // The sky should not touch the depth that the surfaces have left for the blended pass.
  glDepthMask(GL_FALSE);
  glBindVertexArray(sky_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  // Switched back on for the blended surfaces, which are tested against the opaque ones right
  // after this.
  glEnable(GL_DEPTH_TEST);
}

namespace {

// Sets what the lit and unlit fragment shaders share, on the program in use. A null material means
// opaque white with untransformed texture coordinates. The numbers for the alpha mode have to
// match those the shaders compare with: 0 opaque, 1 mask, 2 blend.
void SetSurfaceUniforms(const Program& p, const Material* m) {
  const Color c = m ? m->color : Color::White();
  glUniform4f(p.Uniform("u_color"), c.r, c.g, c.b, c.a);
  const glm::mat3 uv = m ? m->mainTextureTransform : glm::mat3(1.0f);
  glUniformMatrix3fv(p.Uniform("u_uv_transform"), 1, GL_FALSE, glm::value_ptr(uv));
  const AlphaMode mode = m ? m->alphaMode : AlphaMode::kOpaque;
  glUniform1i(p.Uniform("u_alpha_mode"), mode == AlphaMode::kMask ? 1 : mode == AlphaMode::kBlend ? 2 : 0);
  glUniform1f(p.Uniform("u_alpha_cutoff"), m ? m->alphaCutoff : 0.5f);
}

}  // namespace

// Readies the unlit program for a mesh drawn outside the scene pass, as an opaque white surface
// with the given texture. The caller still binds a vertex array and issues the draw. u_model is
// left alone, because it only feeds the world position, which the unlit fragment shader does not
// read.
void GlRenderer::BindUnlit(const Mat4& mvp, const std::shared_ptr<Texture2D>& texture) {
  const Program& p = programs_->unlit;
  glUseProgram(p.id);
  glUniformMatrix4fv(p.Uniform("u_mvp"), 1, GL_FALSE, glm::value_ptr(mvp));
  SetSurfaceUniforms(p, nullptr);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureId(texture));
  glUniform1i(p.Uniform("u_texture"), 0);
}

// Uploads one frame's matrices for a single mesh, so it has to come right before that mesh is
// drawn; the next skinned mesh overwrites them. 30 joints make a texture 4 wide and 30 high, and
// Joint(j) in the shader reads row j.
void GlRenderer::UploadJointMatrices(const std::vector<Mat4>& matrices) {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, joint_texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Four RGBA texels per joint, one row each: the matrix's columns.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, static_cast<GLsizei>(matrices.size()), 0, GL_RGBA, GL_FLOAT,
               matrices.data());
  // The default minifying filter expects mipmaps, and without them the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Back to unit 0, where the rest of the renderer binds its textures.
  glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::DrawMesh(const std::shared_ptr<Mesh>& mesh, const std::vector<std::shared_ptr<Material>>& materials,
                          const Mat4& model, const Mat4& view_projection, const RenderSettings& settings, Vec3 eye,
                          DrawPass pass, const std::vector<Mat4>* skin) {
  // Called for its upload: it also makes sure the cache entry looked up on the next line exists.
  BuffersOf(mesh);
  const GpuMesh& gpu = *meshes_[mesh.get()];
  // Takes the skinned program only with both matrices and a skin buffer; otherwise the mesh is
  // drawn in its rest shape.
  const bool skinned = skin && !skin->empty() && gpu.skin_vbo;
  if (skinned) UploadJointMatrices(*skin);
  Mat4 mvp = view_projection * model;
  // The inverse transpose keeps normals at right angles to surfaces under uneven scale: a model
  // stretched by 2 along x shrinks the normal's x by 0.5. The shader normalises the result.
  glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(model));
  glBindVertexArray(gpu.vao);
  for (size_t s = 0; s < gpu.submeshes.size(); ++s) {
    // Submeshes beyond the list reuse the last material: with 3 submeshes and 2 materials the
    // third gets materials[1]. An empty list gives null, which draws as opaque lit white.
    const Material* m = s < materials.size() ? materials[s].get() : (materials.empty() ? nullptr : materials.back().get());
    const bool blends = m && m->alphaMode == AlphaMode::kBlend;
    // Each call draws only the submeshes of its pass, and a missing material counts as opaque.
    if (blends != (pass == DrawPass::kBlended)) continue;
    bool unlit = m && m->shader == "Unlit/Texture";
    const Program& p = skinned ? (unlit ? programs_->skinned_unlit : programs_->skinned_lit)
                               : (unlit ? programs_->unlit : programs_->lit);
    glUseProgram(p.id);
    glUniformMatrix4fv(p.Uniform("u_mvp"), 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(p.Uniform("u_model"), 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(p.Uniform("u_normal_matrix"), 1, GL_FALSE, glm::value_ptr(normal_matrix));
    SetSurfaceUniforms(p, m);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureId(m ? m->mainTexture : nullptr));
    glUniform1i(p.Uniform("u_texture"), 0);
    if (skinned) {
      // Unit 1 is where UploadJointMatrices left the texture. The count lets the shader leave a
      // vertex unskinned when it names a joint past the end, instead of fetching outside the
      // texture.
      glUniform1i(p.Uniform("u_joint_matrices"), 1);
      glUniform1i(p.Uniform("u_joint_count"), static_cast<GLint>(skin->size()));
    }
    if (!unlit) {
      Vec3 l = glm::normalize(settings.sunDirection);
      glUniform3f(p.Uniform("u_light_direction"), l.x, l.y, l.z);  // world space, as the normals
      glUniform3f(p.Uniform("u_light_color"), settings.sunColor.r, settings.sunColor.g, settings.sunColor.b);
      glUniform3f(p.Uniform("u_ambient"), settings.ambientSkyColor.r, settings.ambientSkyColor.g, settings.ambientSkyColor.b);
      glUniform3f(p.Uniform("u_eye"), eye.x, eye.y, eye.z);
      glUniform4f(p.Uniform("u_fog_color"), settings.fogColor.r, settings.fogColor.g, settings.fogColor.b, 1);
      glUniform3f(p.Uniform("u_fog"), settings.fog ? 1.0f : 0.0f, settings.fogStart, settings.fogEnd);
    }
    // The last argument is a byte offset into the element buffer that the vertex array recorded,
    // not a pointer to memory.
    glDrawElements(GL_TRIANGLES, gpu.submeshes[s].second, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(gpu.submeshes[s].first));
  }
  glBindVertexArray(0);
}

// ---- the UI pass -------------------------------------------------------------------

struct GlRenderer::UiBatch {
  // Triangles waiting to be drawn in one call. They share the texture, the mode and the scissor
  // box below, so whoever changes one of these has to flush first.
  std::vector<float> vertices;  // x, y, u, v, r, g, b, a
  unsigned texture = 0;
  bool alpha_only = false;
  Rect scissor{};
  bool scissored = false;
};

namespace {

// Draws the waiting triangles and empties the batch, but keeps its texture, mode and scissor for
// the quads that follow. Relies on the UI program and ui_vao_ being bound by DrawCanvases. An
// empty batch costs no GL call.
void Flush(GlRenderer::UiBatch& b, GLint alpha_uniform, GLuint vbo) {
  if (b.vertices.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.vertices.size() * sizeof(float)), b.vertices.data(),
               GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, b.texture);
  glUniform1i(alpha_uniform, b.alpha_only ? 1 : 0);
  if (b.scissored) {
    glEnable(GL_SCISSOR_TEST);
    // GL rejects negative scissor sizes, so an inverted clip becomes an empty one that draws
    // nothing.
    glScissor(static_cast<GLint>(b.scissor.x), static_cast<GLint>(b.scissor.y),
              static_cast<GLsizei>(std::max(0.0f, b.scissor.width)), static_cast<GLsizei>(std::max(0.0f, b.scissor.height)));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(b.vertices.size() / 8));
  b.vertices.clear();
}

}  // namespace

// Draws the root canvases in the order the UI system gives them, y up with the origin at the
// bottom left, in pixels. One batch runs across all of them, so elements that share texture and
// clip are drawn together while the order stays intact.
void GlRenderer::DrawCanvases(EngineCore& core, int width, int height) {
  const Program& p = programs_->ui;
  glUseProgram(p.id);
  Mat4 projection = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  glUniformMatrix4fv(p.Uniform("u_projection"), 1, GL_FALSE, glm::value_ptr(projection));
  glUniform1i(p.Uniform("u_texture"), 0);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(ui_vao_);
  GLint alpha_uniform = p.Uniform("u_alpha_only");
  Vec2 size{static_cast<float>(width), static_cast<float>(height)};
  UiBatch batch;
  for (const Canvas* canvas : core.service<UiSystem>().RootCanvases()) {
    float scale = CanvasScale(*canvas, size);
    WalkCanvas(*canvas, size, [&](const UiVisit& v) {
      Rect clip{v.clip.x * scale, v.clip.y * scale, v.clip.width * scale, v.clip.height * scale};
      // A clip that covers the whole target counts as none. At 1920 by 1080, a root clip of that
      // size leaves the scissor off and does not break the batch.
      bool clipped = !(clip.x <= 0 && clip.y <= 0 && clip.x + clip.width >= size.x && clip.y + clip.height >= size.y);
      if (clipped != batch.scissored || (clipped && !(clip == batch.scissor))) {
        // The waiting triangles belong to the old clip and have to be drawn before it changes.
        Flush(batch, alpha_uniform, ui_vbo_);
        batch.scissored = clipped;
        batch.scissor = clip;
      }
      DrawGraphic(v, scale, batch);
    });
  }
  // Whatever came after the last change of state is still waiting and would otherwise be lost.
  Flush(batch, alpha_uniform, ui_vbo_);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

// Adds the visible graphics of one element to the batch, in component order, so later components
// lie over earlier ones. Drawing itself happens in Flush, when the texture, mode or clip changes.
void GlRenderer::DrawGraphic(const UiVisit& v, float scale, UiBatch& batch) {
  GLint alpha_uniform = programs_->ui.Uniform("u_alpha_only");
  // Has to run before the quads that need this texture are added, since the flush covers the quads
  // already waiting. Uploading a texture beforehand may change the GL binding, but Flush binds the
  // batch's own one again.
  auto use = [&](unsigned texture, bool alpha_only) {
    if (batch.texture != texture || batch.alpha_only != alpha_only) {
      Flush(batch, alpha_uniform, ui_vbo_);
      batch.texture = texture;
      batch.alpha_only = alpha_only;
    }
  };
  // A quad of the element's own space, with its texture coordinates.
  auto quad = [&](Vec2 lo, Vec2 hi, Vec2 uv_lo, Vec2 uv_hi, Color c) {
    Vec2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    Vec2 uvs[4] = {uv_lo, {uv_hi.x, uv_lo.y}, uv_hi, {uv_lo.x, uv_hi.y}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) {
      // Corners go from the element's space to canvas units and then to pixels. The order 0 1 2, 0
      // 2 3 splits the quad along its diagonal from lo to hi.
      Vec2 s = v.frame->ToCanvas(corners[i]) * scale;
      batch.vertices.insert(batch.vertices.end(), {s.x, s.y, uvs[i].x, uvs[i].y, c.r, c.g, c.b, c.a});
    }
  };
  const Rect& r = v.frame->local;
  for (const auto& component : v.object->components()) {
    if (!component->HasRole<Graphic>() || !component->isActiveAndEnabled()) continue;
    // A clear element (one that only catches taps) costs fill and shows nothing.
    if (static_cast<const Graphic*>(component.get())->color.a <= 0) continue;
    if (auto* image = dynamic_cast<const Image*>(component.get())) {
      std::shared_ptr<Texture2D> sprite = sprites_->Find(image->sprite);
      use(TextureId(sprite), false);
      // Shortens the quad and its texture range together, so the picture is cut rather than
      // squeezed: a fill of 0.25 on a width of 200 shows the left quarter of the sprite, 50 wide.
      float fill = image->fillAmount();
      // Sprite rows are stored from the top: v runs down the picture.
      quad({r.x, r.y}, {r.x + r.width * fill, r.y + r.height}, {0, 1}, {fill, 0}, image->color);
    } else if (auto* raw = dynamic_cast<const RawImage*>(component.get())) {
      use(TextureId(raw->texture), false);
      quad({r.x, r.y}, {r.x + r.width, r.y + r.height}, {0, 1}, {1, 0}, raw->color);
    } else if (font_) {
      const Text* text = dynamic_cast<const Text*>(component.get());
      const Label* label = dynamic_cast<const Label*>(component.get());
      // Other kinds of Graphic have nothing to draw here.
      if (!text && !label) continue;
      const std::string& content = text ? text->text : label->text();
      float size = static_cast<float>(text ? text->fontSize : label->fontSize);
      TextAlignment align = text ? text->alignment : TextAlignment::kCenter;
      Color color = text ? text->color : label->color;
      // Uploaded when the first text is drawn and kept from then on, as the atlas is complete once
      // the font is loaded. One byte per texel goes into the red channel, which the shader reads
      // as coverage.
      if (!font_texture_) {
        glGenTextures(1, &font_texture_);
        live_.textures += 1;
        glBindTexture(GL_TEXTURE_2D, font_texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_->atlasSize(), font_->atlasSize(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     font_->atlas().data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      }
      use(font_texture_, true);
      auto lines = text && text->overflow == TextOverflow::kEllipsis
                       ? std::vector<Font::Line>{font_->LayoutLine(content, size, r.width)}
                       : font_->Layout(content, size, r.width);
      float line_height = font_->LineHeight(size);
      // Centres the block of lines in the element. With r.y = 0, height 100 and two lines of 20,
      // top is 50 + 20 = 70, and the lines hang from 70 and 50.
      float top = r.y + r.height * 0.5f + line_height * static_cast<float>(lines.size()) * 0.5f;
      for (size_t i = 0; i < lines.size(); ++i) {
        // Glyph quads are placed from the baseline, which lies one ascent below the top of the
        // line.
        float baseline = top - font_->Ascent(size) - line_height * static_cast<float>(i);
        float x0 = align == TextAlignment::kLeft ? r.x
                   : align == TextAlignment::kRight ? r.x + r.width - lines[i].width
                                                    : r.x + (r.width - lines[i].width) * 0.5f;
        // Quads run y up while v runs down the atlas, so the lower corner takes uv_max.y and the
        // upper one uv_min.y.
        for (const GlyphQuad& g : lines[i].glyphs)
          quad({x0 + g.min.x, baseline + g.min.y}, {x0 + g.max.x, baseline + g.max.y}, {g.uv_min.x, g.uv_max.y},
               {g.uv_max.x, g.uv_min.y}, color);
      }
    }
  }
}

// ---- the GUI pass ----------------------------------------------------------------------

void GlRenderer::DrawGui(ImDrawData* data, int width, int height) {
  // Draws ImGui's finished lists over the frame. Reuses the canvases' program with another
  // projection and its own vertex array, whose layout matches ImDrawVert.
  if (!data || data->CmdListsCount == 0) return;
  ImGuiIO& io = ImGui::GetIO();
  // Made on the first draw. SetTexID hands the name to ImGui, so that commands of later frames
  // carry it.
  if (!gui_font_texture_) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    glGenTextures(1, &gui_font_texture_);
    live_.textures += 1;
    glBindTexture(GL_TEXTURE_2D, gui_font_texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(gui_font_texture_)));
  }
  const Program& p = programs_->ui;
  glUseProgram(p.id);
  // ImGui counts from the top-left.
  Mat4 projection = glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
  glUniformMatrix4fv(p.Uniform("u_projection"), 1, GL_FALSE, glm::value_ptr(projection));
  glUniform1i(p.Uniform("u_texture"), 0);
  // The atlas was fetched as RGBA, so it is sampled as a picture. The value has to be set because
  // the last text on a canvas may have left it at 1.
  glUniform1i(p.Uniform("u_alpha_only"), 0);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_SCISSOR_TEST);
  glBindVertexArray(gui_vao_);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Indices count from the start of their own list, so each list's vertices and indices are
    // uploaded together and drawn before the next list replaces them.
    glBindBuffer(GL_ARRAY_BUFFER, gui_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size * static_cast<int>(sizeof(ImDrawVert))),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gui_ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size * static_cast<int>(sizeof(ImDrawIdx))),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Such a command carries a function and no triangles for this pass, and is passed over.
      if (cmd.UserCallback) continue;
      ImVec4 c = cmd.ClipRect;
      // ClipRect holds left, top, right and bottom from the top-left, whereas glScissor counts
      // from the bottom. At height 1080, a clip from 300 down to 500 starts at 1080 - 500 = 580
      // and is 200 high.
      glScissor(static_cast<GLint>(c.x), height - static_cast<GLint>(c.w), static_cast<GLsizei>(c.z - c.x),
                static_cast<GLsizei>(c.w - c.y));
      glActiveTexture(GL_TEXTURE0);
      // A frame built before the atlas had its texture names none: the atlas.
      GLuint texture = static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.TextureId));
      glBindTexture(GL_TEXTURE_2D, texture ? texture : gui_font_texture_);
      // ImGui can be built with 16 or 32 bit indices, so the type follows the size of ImDrawIdx,
      // and IdxOffset, a count of indices, becomes bytes.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
    }
  }
  // Left on, the last clip would also cut later clears and blits into framebuffers.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

// ---- read-back ------------------------------------------------------------------------

std::shared_ptr<Texture2D> GlRenderer::Read(const Target& t, const std::string& name) {
  // Copies the target's colour into a new texture object in main memory. With no pixel-pack buffer
  // bound, glReadPixels writes straight to rows and waits until the GPU has finished drawing. A
  // buffer left bound would turn the pointer into an offset, so code that binds one has to unbind
  // it.
  auto out = std::make_shared<Texture2D>(t.width, t.height, name);
  std::vector<uint8_t> rows(static_cast<size_t>(t.width) * t.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
  // Rows are packed without padding, as the stride below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's rows start at the bottom; pictures start at the top.
  const size_t stride = static_cast<size_t>(t.width) * 4;
  // At a height of 4, picture row 0 comes from GL row 3 and row 3 from GL row 0.
  for (int y = 0; y < t.height; ++y)
    std::memcpy(out->pixels().data() + static_cast<size_t>(y) * stride,
                rows.data() + static_cast<size_t>(t.height - 1 - y) * stride, stride);
  out->MarkChanged();
  return out;
}

// Draws the scene anew into a target of its own, so it works without a drawn frame and at another
// size. A width or height of 0 or less takes the screen's. capture_ is kept, so repeated captures
// of one size reuse it.
std::shared_ptr<Texture2D> GlRenderer::Capture(EngineCore& core, const CaptureOptions& options) {
  if (!context_->MakeCurrent()) return nullptr;
  int w = options.width > 0 ? options.width : core.screen().width();
  int h = options.height > 0 ? options.height : core.screen().height();
  if (!EnsureTarget(capture_, w, h)) return nullptr;
  DrawView(core, capture_, options.with_ui);
  return Read(capture_, "capture");
}

// Reads the frame last drawn, UI included, without drawing again, and gives null before the first
// one. A renderer that draws no frames has none to read, so it makes a capture with the default
// options instead.
std::shared_ptr<Texture2D> GlRenderer::Screenshot(EngineCore& core) {
  if (!draw_frames_) return Capture(core, {});
  if (!screen_.fbo || !context_->MakeCurrent()) return nullptr;
  return Read(screen_, "screenshot");
}

}  // namespace platform
