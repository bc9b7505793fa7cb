/*
 * Caches images loaded from skin files or from numbered resource files, each split into
 * equal-width frames and keyed by its source together with its frame count, and maps font face
 * names to the families of added font files. The returned ImgResInfo pointers are owned by the
 * maps and stay valid until ClearImages erases them. FindFont falls back to the face itself, so
 * callers can always draw with its result.
 */
#include "velaui/core/ResourceCache.h"

#include <algorithm>
#include <cwctype>

#include "velaui/core/Fonts.h"
#include "velaui/core/MRender.h"
#include "velaui/core/Manager.h"

namespace kl::vela {

namespace {
// frameWidth comes from integer division: a 200 px wide image split into 3 frames gives 66, and
// the last 2 columns belong to no frame. Callers keep frames at 1 or above.
std::unique_ptr<ImgResInfo> Split(std::shared_ptr<vela::Image> image, int frames) {
  auto info = std::make_unique<ImgResInfo>();
  info->frames = frames;
  info->frameWidth = image->Width() / frames;
  info->height = image->Height();
  info->image = std::move(image);
  return info;
}
}  // namespace

const ImgResInfo* ResourceCache::Image(const wchar_t* file, int frames) {
  if (!file || !*file) return nullptr;
  // Zero or negative counts share the entry for 1 and keep Split from dividing by zero.
  frames = std::max(frames, 1);
  const auto key = std::make_pair(std::wstring(file), frames);
  if (auto it = m_fileImages.find(key); it != m_fileImages.end()) return it->second.get();
  std::shared_ptr<vela::Image> image;
  // A file already loaded under another frame count reuses that image instead of reading the file
  // again.
  for (const auto& [k, info] : m_fileImages)
    if (k.first == key.first) image = info->image;  // the same file split another way
  if (!image) image = MRender::LoadImageFromFile(Manager::SkinPath(file));
  // Failures are not cached, so every later call for the file tries to load it again.
  if (!image) return nullptr;
  auto info = Split(std::move(image), frames);
  info->file = file;
  return m_fileImages.emplace(key, std::move(info)).first->second.get();
}

const ImgResInfo* ResourceCache::Image(UINT resId, const std::wstring& resType, int frames) {
  frames = std::max(frames, 1);
  const auto key = std::make_pair(resId, frames);
  if (auto it = m_resImages.find(key); it != m_resImages.end()) return it->second.get();
  std::wstring type = resType;
  // The type is lowercased, so resId 12 with type "PNG" loads "resources/12.png".
  for (wchar_t& c : type) c = static_cast<wchar_t>(std::towlower(c));
  std::shared_ptr<vela::Image> image = MRender::LoadImageFromFile(Manager::SkinPath(L"resources/" + std::to_wstring(resId) + L"." + type));
  if (!image) return nullptr;
  auto info = Split(std::move(image), frames);
  info->resId = resId;
  return m_resImages.emplace(key, std::move(info)).first->second.get();
}

void ResourceCache::ClearImages() {
  m_fileImages.clear();
  m_resImages.clear();
}

bool ResourceCache::AddFont(const std::wstring& face, const std::wstring& path) {
  if (face.empty()) return false;
  const std::wstring family = AddApplicationFont(path);
  if (family.empty()) return false;
  // Adding the same face again replaces its family.
  m_fonts[face] = family;
  return true;
}

std::wstring ResourceCache::FindFont(const std::wstring& face) const {
  auto it = m_fonts.find(face);
  return it != m_fonts.end() ? it->second : face;
}

}  // namespace kl::vela
