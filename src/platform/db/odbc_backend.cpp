#include "platform/db/backend.h"

namespace qnl {

std::unique_ptr<DbBackend> openOdbcBackend(Connection&, const std::string&) {
    throw DbError("not built yet");
}

} // namespace qnl
