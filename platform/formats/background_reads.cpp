/*
 * Start moves its input into a task on a separate thread and returns an object whose future holds
 * the parsed result, or rethrows from Take() whatever the parse threw.
 */
#include "platform/formats/background_reads.h"

namespace platform {

std::unique_ptr<BackgroundObjRead> BackgroundObjRead::Start(Bytes text, ObjReadOptions options) {
  auto read = std::make_unique<BackgroundObjRead>();
  // `mutable` lets the task give up its own captured bytes before it returns.
  read->future_ = std::async(std::launch::async, [bytes = std::move(text), options]() mutable {
    ObjModel model = ReadObj(reinterpret_cast<const char*>(bytes.data()), bytes.size(), options);
    Bytes().swap(bytes);  // the text is not needed past the parse
    return model;
  });
  return read;
}

std::unique_ptr<BackgroundImageDecode> BackgroundImageDecode::Start(Bytes encoded, std::string name) {
  auto decode = std::make_unique<BackgroundImageDecode>();
  decode->future_ = std::async(std::launch::async, [bytes = std::move(encoded), name = std::move(name)]() mutable {
    DecodedImage image = DecodeImage(bytes, name);
    Bytes().swap(bytes);
    return image;
  });
  return decode;
}

}  // namespace platform
