#include "workshop/page.h"
#include "workshop/page_address.h"
#include "workshop/preview.h"

namespace qlx {

std::vector<std::string> previewForms(std::string_view storedAddress) {
  // The forms of the address's own picture host, made fit to request.
  std::vector<std::string> forms;
  for (const std::string& form : page::previewForms(storedAddress))
    forms.push_back(requestAddress(form));
  return forms;
}

}  // namespace qlx
