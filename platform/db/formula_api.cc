// The selection formula. The library knows one formula, "@Attachments":
// documents that hold at least one "$FILE" item.
#include <string_view>

#include "platform/db/library_state.h"
#include "platform/kavel_db.h"
#include "platform/kavel_os.h"
#include "platform/kavel_testing.h"

namespace kavel {
namespace {

constexpr std::string_view kAttachmentsFormula = "@Attachments";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Formula keywords ignore case; blanks around the formula do not matter.
bool SelectsAttachments(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.size() != kAttachmentsFormula.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char a = text[i];
    char b = kAttachmentsFormula[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace
}  // namespace kavel

extern "C" {

// On failure the status is also the compile error code; the position
// outputs cover the whole text, as there is only one formula to recognise.
STATUS QDXFormulaCompile(const char* /*name*/, uint16_t /*nameLength*/,
                         const char* text, uint16_t textLength,
                         FORMULAHANDLE* formula, uint16_t* formulaLength,
                         STATUS* compileError, uint16_t* line,
                         uint16_t* column, uint16_t* offset,
                         uint16_t* length) {
  using kavel::Put;
  Put<FORMULAHANDLE>(formula, 0);
  Put<uint16_t>(formulaLength, 0);
  Put<uint16_t>(line, 0);
  Put<uint16_t>(column, 0);
  Put<uint16_t>(offset, 0);
  Put<uint16_t>(length, 0);
  STATUS status = NOERROR;
  if (formula == nullptr || text == nullptr) {
    status = ERR_INVALID_ARG;
  } else if (KavelTestFaultOn("formula")) {
    status = ERR_INJECTED_FAULT;
  } else if (!kavel::SelectsAttachments(std::string_view(text, textLength))) {
    status = ERR_FORMULA_COMPILE;
    Put<uint16_t>(line, 1);
    Put<uint16_t>(column, 1);
    Put<uint16_t>(length, textLength);
  } else {
    *formula = kavel::State().formulas.Add(kavel::CompiledFormula{true});
    if (*formula == 0) status = ERR_NO_MEMORY;
    Put<uint16_t>(formulaLength, textLength);
  }
  Put<STATUS>(compileError, status);
  return status;
}

STATUS OSMemFree(DHANDLE handle) {
  return kavel::State().formulas.Remove(handle) ? NOERROR : ERR_BAD_HANDLE;
}

}  // extern "C"
