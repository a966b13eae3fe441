// The phone's calendar: appointments kept in the phone store. Every change publishes the current
// and the next appointment as the state values under HKCU System\State\Appointments: the DWORDs
// "Current" and "Next" (1, or absent when there is none) and the keys Current and Next with
// "Subject", "Location", "Start Time" and "End Time" (FILETIMEs in UTC, 8 bytes).
//
// A weekly series is one row that stands for `weekly` occurrences, seven days apart. Every change
// goes out on the phone store's change feed as table kAppointmentsTable, or kPartnerAppointments
// when a sync partner made it, with the appointment's id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::phone {

inline constexpr char kAppointmentsTable[] = "appointments";
inline constexpr char kPartnerAppointments[] = "appointments.remote";
inline constexpr int kMaxWeeklyOccurrences = 520;

// Who made a change: the phone itself, or a sync partner (a remote change).
enum class ChangeOrigin { kPhone, kPartner };

struct Appointment {
    int64_t id = 0;
    FILETIME start = {};  // UTC; of a series, its first occurrence
    FILETIME end = {};
    std::wstring subject;
    std::wstring location;
    int weekly = 0;      // occurrences of a weekly series, 0 for a single appointment
    int occurrence = 0;  // of an expanded occurrence, its index in the series
};

bool ListAppointments(std::vector<Appointment>* appointments, std::string* error = nullptr);
// Every occurrence of every appointment (a single one is its own only occurrence), by start, then
// id, then occurrence.
bool ListOccurrences(std::vector<Appointment>* occurrences, std::string* error = nullptr);
// False when no appointment has the id.
bool FindAppointment(int64_t id, Appointment* appointment, std::string* error = nullptr);
// The new appointment's id in *id. False for an end before the start, a subject that is empty or
// longer than 255 characters, or a series of more than kMaxWeeklyOccurrences.
bool AddAppointment(const Appointment& appointment, int64_t* id, std::string* error = nullptr,
                    ChangeOrigin origin = ChangeOrigin::kPhone);
bool DeleteAppointment(int64_t id, std::string* error = nullptr, ChangeOrigin origin = ChangeOrigin::kPhone);
// Writes an appointment back as it is: a change of it on the feed. False when it is gone.
bool SaveAppointment(int64_t id, std::string* error = nullptr, ChangeOrigin origin = ChangeOrigin::kPhone);
// Publishes the current and the next appointment for the handset's time now.
bool PublishAppointments(std::string* error = nullptr);
// When the current or the next appointment changes without a change of the calendar: the first
// start or end after now (UTC). False when there is none or the store cannot be read.
bool NextPublishTime(FILETIME* when, std::string* error = nullptr);

}  // namespace hs::phone
