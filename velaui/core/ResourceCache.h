// ResourceCache: the images and font families one window's controls share. Images come from skin
// files or from numbered resources (files under <skins>/resources named "<id>.<type>"), each
// cached per way of splitting it into frames; font faces map to the families of added font files.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Messages.h"
#include "velaui/core/Image.h"

namespace kl::vela {

struct ImgResInfo {
  std::shared_ptr<Image> image;
  int frameWidth = 0;
  int height = 0;
  int frames = 1;
  std::wstring file;
  UINT resId = 0;
};

class ResourceCache {
 public:
  // The cached image of a skin file split into `frames` (below 1 counts as 1); null on failure.
  const ImgResInfo* Image(const wchar_t* file, int frames);
  const ImgResInfo* Image(UINT resId, const std::wstring& resType, int frames);
  void ClearImages();
  // Adds a font file and lets `face` name the family inside it. False when the file is unusable.
  bool AddFont(const std::wstring& face, const std::wstring& path);
  // The family to draw `face` with: the family added under that face, else `face` itself.
  std::wstring FindFont(const std::wstring& face) const;
  void ClearFonts() { m_fonts.clear(); }

 private:
  std::map<std::pair<std::wstring, int>, std::unique_ptr<ImgResInfo>> m_fileImages;
  std::map<std::pair<UINT, int>, std::unique_ptr<ImgResInfo>> m_resImages;
  std::map<std::wstring, std::wstring> m_fonts;
};

}  // namespace kl::vela
