#pragma once
// The CASS coordinate file of a job's 控制点成果表: one line a point,
// "点名,编码,Y,X,H" — east before north, 编码 empty, H empty where unknown,
// millimetres, CRLF (CASS runs on Chinese Windows).

#include <ostream>
#include <stdexcept>
#include <vector>

#include "book/control_table.h"

namespace traverse {

enum class CassEncoding { kGb18030, kUtf8 };

// Throws std::runtime_error (Chinese) for a name that would break the
// columns (a comma, a line break) or a text iconv cannot convert.
void WriteCassDat(const std::vector<ControlPointRow>& rows, std::ostream& out,
                  CassEncoding encoding = CassEncoding::kGb18030);

}  // namespace traverse
