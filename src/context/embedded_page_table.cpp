#include "context/embedded_page_table.h"

namespace vandrel::context {

embedded_page_table make_embedded_page_table() {
  // No content security policy is configured, so both hash lists stay empty.
  return embedded_page_table{packed_page_entries(), {}, {}};
}

}  // namespace vandrel::context
