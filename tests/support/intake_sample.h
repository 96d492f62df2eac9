#pragma once
#include <string>

#include "intake/client_intake_store.h"

namespace testsupport {

// A client of the given type named `id`, aged 40, whose property is in the street `id`: easy to find
// again among other writers' rows.
struct IntakeSample {
    intake::NewClient client;
    intake::NewProperty property;
};
inline IntakeSample intakeSample(const std::string &type, const std::string &id) {
    IntakeSample sample;
    sample.client.type = type;
    sample.client.name = id;
    sample.client.age = "40";
    sample.property.street = id;
    return sample;
}

} // namespace testsupport
