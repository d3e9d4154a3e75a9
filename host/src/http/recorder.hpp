#pragma once

#include <string>

#include "http/message.hpp"

namespace tabrix::http {

// Collects a whole answer in memory: for tests and for transports that hand
// over complete answers.
class RecordingWriter final : public ResponseWriter {
public:
    Headers& headers() override { return headers_; }
    void writeHeader(int status) override {
        if (status_ == 0) {
            status_ = status;
            sentHeaders = headers_;
        }
    }
    bool write(std::string_view bytes) override {
        if (status_ == 0) writeHeader(200);
        body.append(bytes);
        return true;
    }
    void abort() override { aborted = true; }
    int status() const { return status_ == 0 ? 200 : status_; }
    bool started() const { return status_ != 0; }

    Headers sentHeaders;  // as they stood when the status was sent
    std::string body;
    bool aborted = false;

private:
    Headers headers_;
    int status_ = 0;
};

}  // namespace tabrix::http
