#pragma once

// Status values of the server's reply blocks (field 0).
enum TavServerStatus {
    TAV_STATUS_OK = 0,
    TAV_STATUS_BAD_REQUEST = 1,   // unknown request name, malformed or oversized body
    TAV_STATUS_NOT_FOUND = 2,     // no such file, key, table or location id
    TAV_STATUS_IO_ERROR = 3,      // the file exists but cannot be read or written
    TAV_STATUS_REFUSED = 4,       // the name leads out of the data root
};
