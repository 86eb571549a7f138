// The studio's printed AR targets, drawn with cairo: the A6 postcard and
// the A4 sheet. One drawing serves the picture in the target database and
// the printable PDF, so what is printed is what the tracker looks for.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace ar_tool {

struct CardArt {
  std::string name;       // the target's name in the database
  std::string file_stem;  // "studio-postcard"
  double width_mm, height_mm;
  void (*draw)(cairo_t* cr);  // draws into a width_mm x height_mm box
};

const std::vector<CardArt>& SampleCards();

}  // namespace ar_tool
