// The phone's calendar: appointments kept in the phone store. Every change publishes the current
// and the next appointment as the state values under HKCU System\State\Appointments: the DWORDs
// "Current" and "Next" (1, or absent when there is none) and the keys Current and Next with
// "Subject", "Location", "Start Time" and "End Time" (FILETIMEs in UTC, 8 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::phone {

struct Appointment {
    int64_t id = 0;
    FILETIME start = {};  // UTC
    FILETIME end = {};
    std::wstring subject;
    std::wstring location;
};

bool ListAppointments(std::vector<Appointment>* appointments, std::string* error = nullptr);
// The new appointment's id in *id. False for an end before the start or a subject that is empty or
// longer than 255 characters.
bool AddAppointment(const Appointment& appointment, int64_t* id, std::string* error = nullptr);
bool DeleteAppointment(int64_t id, std::string* error = nullptr);
// Publishes the current and the next appointment for the handset's time now.
bool PublishAppointments(std::string* error = nullptr);

}  // namespace hs::phone
