// GlRenderer: the OpenGL 3.3 renderer (keeping to what GLES 3 has).
//
// A frame is drawn into an off-screen framebuffer the size of the screen —
// the cameras in depth order (sky, meshes, terrains), then the canvases in
// sorting order, then the immediate-mode GUI — and copied to the window,
// if there is one. Shaders by name: "Unlit/Texture" (texture x colour),
// "Skybox" (a sky from its colour down to the fog colour), anything else the
// lit default; each in a skinned variant that blends joint matrices on the
// GPU. Opaque and cut-out surfaces are drawn first, blended ones after
// them, farthest first. GPU copies of meshes and textures are made on first
// use and freed once their source is gone.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"

struct ImDrawData;
typedef struct __GLsync* GLsync;

namespace platform {

class Camera;
class Font;
class Material;
class Mesh;
class MeshRenderer;
class SpriteLibrary;
class Terrain;
struct RenderSettings;
struct UiVisit;

class GlRenderer : public Renderer {
 public:
  // Null (with `error`) when the context cannot run the renderer. With
  // `draw_frames` false nothing is drawn per frame; screenshots then draw
  // the scene as it stands (headless runs that only take pictures).
  static std::unique_ptr<GlRenderer> Create(std::unique_ptr<GlContext> context, EngineCore& core,
                                            std::string& error, bool draw_frames = true);
  ~GlRenderer() override;

  bool drawsPixels() const override { return true; }
  bool drawsOnCpu() const override { return draws_on_cpu_; }
  void RenderFrame(EngineCore& core) override;
  std::shared_ptr<Texture2D> Capture(EngineCore& core, const CaptureOptions& options) override;
  std::shared_ptr<Texture2D> Screenshot(EngineCore& core) override;
  void Prepare(const std::shared_ptr<Texture2D>& texture) override;
  void Prepare(const std::shared_ptr<Mesh>& mesh) override;
  std::shared_ptr<Texture2D> RenderCameras(EngineCore& core, const std::vector<Camera*>& cameras, int width,
                                           int height) override;
  std::unique_ptr<CameraFrameReader> OpenFrameReader(int width, int height) override;

  // GL objects this renderer holds, for leak checks.
  struct LiveObjects {
    int textures = 0, buffers = 0, programs = 0, vertex_arrays = 0, framebuffers = 0,
        renderbuffers = 0;
    bool operator==(const LiveObjects&) const = default;
  };
  LiveObjects liveObjects() const { return live_; }
  // Frees GPU copies whose sources are gone (also done every frame).
  void Sweep();

  // For benchmarks: the GL buffers of a mesh, made if needed.
  struct MeshBuffers {
    unsigned vao = 0;
    unsigned index_count = 0;
  };
  MeshBuffers BuffersOf(const std::shared_ptr<Mesh>& mesh);
  void BindUnlit(const Mat4& mvp, const std::shared_ptr<Texture2D>& texture);

  struct UiBatch;  // quads of UI sharing one texture and clip

 private:
  class GlFrameReader;
  struct Target {
    unsigned fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };
  // A camera's picture on its way through a post-process pass; kept while
  // frames use it, freed at the first frame that does not.
  struct PassTarget {
    Target target;
    bool in_use = false;  // during the pass drawing into it
    bool used = false;    // since the last frame's sweep
  };
  struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
  };
  struct GpuMesh;
  struct GpuTexture;
  struct TerrainMesh;
  struct Programs;

  GlRenderer(std::unique_ptr<GlContext> context, EngineCore& core);
  bool Init(std::string& error);
  bool EnsureTarget(Target& target, int width, int height);
  void FreeTarget(Target& target);
  void DrawView(EngineCore& core, Target& target, bool with_ui);
  // The cameras alone, by depth, into `target`.
  void DrawCameras(EngineCore& core, const std::vector<Camera*>& cameras, Target& target);
  // The live cameras, by depth, as a frame draws them.
  static std::vector<Camera*> FrameCameras(EngineCore& core);
  // The cameras and the surfaces they draw, gathered in one walk of the
  // scene (by role, into lists kept from frame to frame).
  struct SceneDraw {
    std::vector<Camera*> cameras;  // live, by depth
    std::vector<MeshRenderer*> renderers;
    std::vector<Terrain*> terrains;
  };
  void GatherScene(EngineCore& core);
  // Video frames that asked for this frame's camera pass get a copy of it,
  // taken before the canvases are drawn over it.
  void CopyCameraPassToReaders(const Target& screen);
  void DrawCamera(EngineCore& core, const Camera& camera, float aspect);
  // Clears the target, then draws the cameras (in the order given) into it.
  void DrawCameraList(EngineCore& core, const std::vector<Camera*>& cameras, Target& target);
  Viewport ViewportOf(const Camera& camera, const Target& target) const;
  Target* RenderPassPicture(EngineCore& core, const Camera& camera, Target* frame,
                            const Viewport& v);
  void ComposePass(EngineCore& core, const Camera& camera, Target& frame, const Viewport& v,
                   const Target& picture);
  // The GL program of a post-process shader name.
  unsigned PassProgram(EngineCore& core, const std::string& shader);
  Target* AcquirePassTarget(int width, int height);
  void ReleasePassTarget(Target* target);
  void SweepPassTargets();
  void DrawSky(const RenderSettings& settings, const Mat4& view, const Mat4& projection,
               bool behind_surfaces);
  enum class DrawPass { kOpaque, kBlended };
  void DrawBackground(const Camera& camera, float aspect);
  void DrawMesh(const std::shared_ptr<Mesh>& mesh, const std::vector<std::shared_ptr<Material>>& materials,
                const Mat4& model, const Mat4& view_projection, const RenderSettings& settings, Vec3 eye,
                DrawPass pass, const std::vector<Mat4>* skin);
  void UploadJointMatrices(const std::vector<Mat4>& matrices);
  std::shared_ptr<Mesh> TerrainMeshOf(const Terrain& terrain);
  unsigned TextureId(const std::shared_ptr<Texture2D>& texture);
  void DrawCanvases(EngineCore& core, int width, int height);
  void DrawGraphic(const UiVisit& visit, float scale, UiBatch& batch);
  void DrawGui(ImDrawData* data, int width, int height);
  std::shared_ptr<Texture2D> Read(const Target& target, const std::string& name);

  std::unique_ptr<GlContext> context_;
  std::unique_ptr<SpriteLibrary> sprites_;
  std::unique_ptr<Font> font_;
  std::unique_ptr<Programs> programs_;
  std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
  std::unordered_map<const Texture2D*, std::unique_ptr<GpuTexture>> textures_;
  std::unordered_map<const Terrain*, std::unique_ptr<TerrainMesh>> terrains_;
  std::shared_ptr<Texture2D> white_;
  SceneDraw scene_;
  // Headless frames keep at most one frame queued in the GL driver: with
  // no swap to wait on, a software driver would queue frames without end
  // and stall the first call that needs the GPU.
  GLsync frame_fence_ = nullptr;
  unsigned font_texture_ = 0;
  unsigned joint_texture_ = 0;
  unsigned gui_font_texture_ = 0;
  unsigned sky_vao_ = 0;
  unsigned ui_vao_ = 0, ui_vbo_ = 0, gui_vao_ = 0, gui_vbo_ = 0, gui_ibo_ = 0;
  bool draw_frames_ = true;
  bool draws_on_cpu_ = false;  // a software rasteriser
  Target screen_;
  Target capture_;
  std::list<PassTarget> pass_targets_;  // a list: targets stay put while others come and go
  std::set<std::string> warned_pass_shaders_;
  LiveObjects live_;
  // Frame readers check it before touching GL: the renderer may go first.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  std::vector<GlFrameReader*> frame_readers_;
};

}  // namespace platform
