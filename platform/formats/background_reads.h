// Reading downloaded content off the main thread: an OBJ text and a
// picture are parsed on a thread of their own while the frame loop (and
// the network) go on; the owner polls done() once per frame and takes the
// result on the main thread, where scene objects are made of it.
//
// A read whose owner is gone still finishes before its memory is freed
// (the destructor waits): it never writes into freed memory.
#pragma once

#include <future>
#include <memory>

#include "platform/core/files.h"
#include "platform/formats/image_codec.h"
#include "platform/formats/obj_reader.h"

namespace platform {

template <class Result>
class BackgroundRead {
 public:
  bool done() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Once done(): the result (only once).
  Result Take() { return future_.get(); }

 protected:
  std::future<Result> future_;
};

// ReadObj of the bytes (they are kept by the read until it is done).
class BackgroundObjRead : public BackgroundRead<ObjModel> {
 public:
  static std::unique_ptr<BackgroundObjRead> Start(Bytes text, ObjReadOptions options = {});
};

// DecodeImage of the bytes.
class BackgroundImageDecode : public BackgroundRead<DecodedImage> {
 public:
  static std::unique_ptr<BackgroundImageDecode> Start(Bytes encoded, std::string name);
};

}  // namespace platform
