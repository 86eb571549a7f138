// OBJ text of a figure the way photogrammetry scanners write it: one
// position per point of the surface, texture coordinates per UV chart (the
// points on a chart's border appear once in every chart they touch), and
// normals in the order the faces first use them, so that a corner's three
// indices differ ("f 12/40/7 ...").
#pragma once

#include <string>

#include "platform/resource/mesh.h"

namespace content {

// `charts` splits the texture square into charts × charts UV charts.
std::string WriteChartedObj(const platform::Mesh& mesh, const std::string& material_library,
                            const std::string& material, int charts = 64);

}  // namespace content
