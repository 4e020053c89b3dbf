// Installs a recording text back end for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include "platform/text_device_recording.h"

namespace qvz::test {

class RecordingBackendTest : public ::testing::Test {
protected:
    RecordingTextBackend backend;

    void SetUp() override { previous_ = InstallTextBackend(&backend); }
    void TearDown() override { InstallTextBackend(previous_); }

private:
    TextBackend* previous_ = nullptr;
};

}  // namespace qvz::test
