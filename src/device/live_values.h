#pragma once
// What the poll cycle learns about the unit (PollImage) and the copy of it that the one-second
// refreshes show (DisplayCopy).
#include <array>
#include <cstdint>
#include <span>

namespace kelvane::device {

struct PollImage {
    // Coil flags, poll step 0.
    std::uint8_t IntFanOn = 0;     // coil 0
    std::uint8_t ExtFanOn = 0;     // coil 2
    std::uint8_t CompressorOn = 0; // coil 4
    std::uint8_t HeaterOn = 0;     // coil 5
    std::uint8_t RunState = 0;     // coil 12
    std::uint8_t H2FanOn = 0;      // coil 13

    // Alarm flags, poll steps 2 (inputs 0 ... 31) and 3 (inputs 32 ... 47).
    std::uint8_t IntFanAlarm = 0;           // input 0
    std::uint8_t ExtFanAlarm = 0;           // input 2
    std::uint8_t CompressorAlarm = 0;       // input 4
    std::uint8_t HeaterAlarm = 0;           // input 7
    std::uint8_t IndoorSensorAlarm = 0;     // input 10
    std::uint8_t CondenserSensorAlarm = 0;  // input 11
    std::uint8_t HighVoltageAlarm = 0;      // input 12
    std::uint8_t LowVoltageAlarm = 0;       // input 13
    std::uint8_t IndoorHighTempAlarm = 0;   // input 14
    std::uint8_t IndoorLowTempAlarm = 0;    // input 15
    std::uint8_t HighPressureAlarm = 0;     // input 16
    std::uint8_t HighPressureFreAlarm = 0;  // input 17
    std::uint8_t SmogDetected = 0;          // input 20
    std::uint8_t OutsideSensorAlarm = 0;    // input 21
    std::uint8_t OutdoorHighTempAlarm = 0;  // input 22
    std::uint8_t OutdoorLowTempAlarm = 0;   // input 23
    std::uint8_t HumiditySensorAlarm = 0;   // input 26
    std::uint8_t LowPressureAlarm = 0;      // input 27
    std::uint8_t LowPressureFreAlarm = 0;   // input 28
    std::uint8_t EvaporatorSensorAlarm = 0; // input 32
    std::uint8_t DoorOpen = 0;              // input 33
    std::uint8_t H2FanAlarm = 0;            // no input feeds it

    // Input registers 0 ... 58, each an unsigned 16-bit value in a 32-bit slot.
    std::array<std::uint32_t, 59> InputRegisters{};

    friend bool operator==(const PollImage&, const PollImage&) = default;
};

struct DisplayCopy {
    std::uint32_t IntFanSpeed = 0;                 // reg 0
    std::uint32_t ExtFanSpeed = 0;                 // reg 2
    std::uint32_t IndoorTemp = 0;                  // reg 4, read signed, 0.1 C
    std::uint32_t OutdoorTemp = 0;                 // reg 5, read signed, 0.1 C
    std::uint32_t DcVoltage = 0;                   // reg 6, read signed, 0.1 V
    std::uint32_t CompressorSpeed = 0;             // reg 7
    std::uint32_t CompressorCurrent = 0;           // reg 8, read signed, 0.1 A
    std::uint32_t HeaterCurrent = 0;               // reg 10, read signed, 0.01 A
    std::uint8_t SelfCheckRunning = 0;             // reg 11 low byte
    std::uint32_t CondenserTemp = 0;               // reg 13, read signed, 0.1 C
    std::uint32_t Humidity = 0;                    // reg 14, read signed, 0.1 %RH
    std::uint32_t MotorModel = 0;                  // reg 25
    std::uint8_t MotorStatusJudge = 0;             // reg 26 high byte
    std::uint8_t MotorStatusReal = 0;              // reg 26 low byte
    std::uint8_t NaFlag = 0;                       // reg 27 high byte
    std::uint8_t HpFlag = 0;                       // reg 27 low byte
    std::uint8_t HighPressureEnable = 0;           // reg 28 high byte
    std::uint8_t HighPressureType = 0;             // reg 28 low byte
    std::uint32_t AdcChannel2 = 0;                 // reg 29
    std::uint32_t EvaporatorTemp = 0;              // reg 30, read signed, 0.1 C
    std::uint32_t DcCurrent = 0;                   // reg 31, read signed, 0.01 A
    std::uint32_t CoolCapacityValue = 0;           // reg 32
    std::uint32_t DriveAlarmWord = 0;              // reg 33
    std::array<std::uint8_t, 13> DriveAlarmBits{}; // bits 0 ... 12 of DriveAlarmWord
    std::uint32_t PhaseCurrentU = 0;               // reg 34, read signed, 0.1 A
    std::uint32_t PhaseCurrentV = 0;               // reg 35, read signed, 0.1 A
    std::uint32_t PhaseCurrentW = 0;               // reg 36, read signed, 0.1 A
    std::uint32_t PhaseCurrentRms = 0;             // reg 37, read signed, 0.1 A
    std::uint32_t AdcChannel0 = 0;                 // reg 38
    std::uint32_t AdcChannel1 = 0;                 // reg 39
    std::uint32_t DeviceTotalRunTime = 0;          // regs 40:41
    std::uint32_t IntFanRunTime = 0;               // regs 42:43
    std::uint32_t ExtFanRunTime = 0;               // regs 44:45
    std::uint32_t CompressorRunTime = 0;           // regs 46:47
    std::uint32_t CompressorOpenTimes = 0;         // regs 48:49
    std::uint32_t HeaterRunTime = 0;               // regs 50:51
    std::uint32_t HeaterOpenTimes = 0;             // regs 52:53
    std::uint32_t AccumulatedDcPower = 0; // regs 54:55, shown from its low 16 bits read signed, 0.1 Wh
    std::uint32_t DcPower = 0;            // regs 56:57, shown from its low 16 bits read signed, 0.1 W

    friend bool operator==(const DisplayCopy&, const DisplayCopy&) = default;
};

// The low 16 bits of a field taken as two's complement.
inline std::int16_t Signed16(std::uint32_t value) {
    return static_cast<std::int16_t>(value & 0xFFFFU);
}

// The input registers decoded as the display copy decodes them while the link is alive.
DisplayCopy DecodeDisplay(const std::array<std::uint32_t, 59>& registers);

// The combined temperature in degrees Celsius from the sensors without an alarm: their readings
// summed in 16-bit two's complement, then averaged; false when all three sensors are in alarm.
bool CombinedTemperature(const PollImage& poll, const DisplayCopy& display, double& celsius);

// What one poll cycle read, every step of it answered: the flags and registers of that cycle, the
// registers decoded, and the two set temperatures that poll step 4 reads (holding registers 41 and
// 42, read signed, 0.1 C).
struct CycleReading {
    PollImage poll;
    DisplayCopy values;
    std::int16_t SetTemp = 0;
    std::int16_t DeltTemp = 0;

    friend bool operator==(const CycleReading&, const CycleReading&) = default;
};

struct LiveValues {
    PollImage poll;
    DisplayCopy display;

    // Decoding of a good response's data bytes (from byte 3 on).
    void DecodeCoils(std::span<const std::uint8_t> data); // poll step 0
    // Steps 2 and 3: only the `quantity` inputs from `start` that the read asked for; the bytes after
    // them (the CRC, the rest of the buffer) are no inputs.
    void DecodeAlarms(std::uint16_t start, std::uint16_t quantity, std::span<const std::uint8_t> data);
    void DecodeRegisters(std::uint16_t start, std::uint16_t quantity,
                         std::span<const std::uint8_t> data); // 5, 6

    // The first action of every Timer4 tick; linkAlive is LinkAliveCount > 0.
    void TakeDisplayCopy(bool linkAlive);
};

} // namespace kelvane::device
