// TOBLOB.
#include "sqlengine/sql/expression/expr_node_blob_function.h"

#include <stdexcept>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/base/text_utils.h"

TTesselExprNodeBLOBFunction::TTesselExprNodeBLOBFunction(const std::string& text, std::int32_t format)
    : TTesselExprNode(tessel_op::kToBlob) {
  TTesselMemoryPtr block;
  try {
    // A format other than kHex is decoded as MIME64.
    block = format == kHex ? HexToBinary(text) : Mime64ToBinary(text);
  } catch (const std::exception&) {
    throw ETesselException(kBlobNotDecodable11344, {text, format});
  }
  value_.Clear(TTesselDataType::bdtBlob);
  // When the decoder returns no block, the value stays a cleared BLOB.
  if (block != nullptr) {
    // The block itself knows its size, which has to be read before the move below gives the block
    // away.
    const std::int64_t size = TesselMemoryManager().GetMemoryBlockSize(block.get());
    value_.TakeBuffer(std::move(block), static_cast<std::int32_t>(size));
  }
}
