#pragma once

// The envelope of a backend web call forwarded by the relay service: one request out, one reply
// back, matched by call name. `Data` holds whatever JSON the call carries (a text-to-text
// dictionary, a record, an empty text or null) and is written back unchanged; read a record out
// of it with FromJson<T>(response.Data).

#include "records/json.h"
#include "records/record.h"

namespace korvani::records {
namespace RPCController {

struct RpcRequestModel {
    Text Method;
    int ActionCode = 0;
    Any Data;
    KORVANI_RECORD(RpcRequestModel, Method, ActionCode, Data)
};

struct RpcResponseModel {
    bool Status = false;
    Text Message;
    Text Method;
    int ActionCode = 0;
    Any Data;
    KORVANI_RECORD(RpcResponseModel, Status, Message, Method, ActionCode, Data)
};

}  // namespace RPCController
}  // namespace korvani::records
