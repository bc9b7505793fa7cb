#include "app/files/ChooseFile.h"

namespace kl {

// Until the choosers are built, nothing can be chosen: callers treat it as a cancel.
bool ChooseFile(vela::MDialog&, const FileRequest&, std::wstring&) { return false; }

}  // namespace kl
