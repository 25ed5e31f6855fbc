// Set-up of the framework's headless tests: an application on a headless backend in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/headless/HeadlessBackend.h"

namespace tarvo::ui {

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest() { app_.SetTitle("TARVO Control"); }

  std::unique_ptr<HeadlessBackend> owned_ = std::make_unique<HeadlessBackend>();
  HeadlessBackend& backend_ = *owned_;
  Application app_{std::move(owned_)};
};

// Texts of the message boxes shown so far, as "caption|text".
inline std::vector<std::string> Boxes(const HeadlessBackend& backend) {
  std::vector<std::string> out;
  for (const auto& box : backend.message_boxes()) out.push_back(box.caption + "|" + box.text);
  return out;
}

}  // namespace tarvo::ui
