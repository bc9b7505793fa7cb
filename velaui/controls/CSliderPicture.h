// CSliderPicture: a picture drawn in one of the show modes of MPicture, made by the control
// factory under its own name; it draws and behaves exactly like MPicture.
#pragma once

#include "velaui/core/MPicture.h"

namespace kl::vela {

class CSliderPicture : public MPicture {
 public:
  using MPicture::MPicture;
};

}  // namespace kl::vela
