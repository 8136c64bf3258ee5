#include "app/messages.h"

#include <gtest/gtest.h>

#include "platform/registered_message.h"

TEST(RegisteredMessages, SameNameGivesSameIdAndTheTwoDiffer) {
    EXPECT_EQ(platform::registerMessage(kAutoUnzipMessageName), UWM_AUTO_UNZIP);
    EXPECT_EQ(platform::registerMessage(kJobFinishedMessageName), UWM_JOB_FINISHED);
    EXPECT_NE(UWM_AUTO_UNZIP, UWM_JOB_FINISHED);
    EXPECT_GE(static_cast<int>(UWM_AUTO_UNZIP), static_cast<int>(QEvent::User));
    EXPECT_STREQ(kAutoUnzipMessageName, "{23928032-993C-4aaa-A407-7C1C297998D8}");
    EXPECT_STREQ(kJobFinishedMessageName, "{49CFA75E-1676-4e49-9F06-EB1C4434BDE8}");
}
