#pragma once
// The simulated cabinet air conditioner: the controller's coils, discrete inputs, holding and input
// registers, and a small model of the cabinet that moves them once a second.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kelvane::sim {

inline constexpr std::size_t kCoilCount = 32;
inline constexpr std::size_t kInputCount = 48;
inline constexpr std::size_t kHoldingCount = 55;
inline constexpr std::size_t kInputRegisterCount = 59;

enum class Area { Coil, Input, Holding, InputRegister };

// Addresses of the items the model works with.
namespace coil {
inline constexpr std::uint16_t IntFanOn = 0, ExtFanOn = 2, CompressorOn = 4, HeaterOn = 5, SelfCheck = 11,
                               RunState = 12, H2FanOn = 13, RestoreDefaults = 20;
}
namespace input {
inline constexpr std::uint16_t IntFan = 0, ExtFan = 2, Compressor = 4, Heater = 7, IndoorSensor = 10,
                               CondenserSensor = 11, HighVoltage = 12, LowVoltage = 13, IndoorHigh = 14,
                               IndoorLow = 15, HighPressure = 16, HighPressureFre = 17, Smoke = 20,
                               OutsideSensor = 21, OutdoorHigh = 22, OutdoorLow = 23, HumidityHigh = 24,
                               HumiditySensor = 26, LowPressure = 27, LowPressureFre = 28,
                               EvaporatorSensor = 32, Door = 33;
}
namespace holding {
inline constexpr std::uint16_t IntFan = 0, ExtFan = 11, HeaterStart = 22, HeaterDelt = 23, HeaterMax = 24,
                               HeaterMin = 25, HeaterEnable = 26, Address = 27, InsideHigh = 28,
                               InsideLow = 29, DebugTemperature = 30, DoorEnable = 37, VoltageHigh = 39,
                               VoltageLow = 40, CompressorStart = 41, CompressorDelt = 42,
                               CompressorMaxRpm = 43, CompressorModel = 44, SmokeEnable = 46,
                               HumidityEnable = 48, HumidityHigh = 49, H2Interval = 50, H2Work = 51,
                               OutsideHigh = 53, OutsideLow = 54;
// Holding 30 at this value leaves the indoor temperature to the sensor.
inline constexpr std::uint16_t kNoDebugTemperature = 1100;
} // namespace holding
namespace ireg {
inline constexpr std::uint16_t IntFanSpeed = 0, IntFan2Speed = 1, ExtFanSpeed = 2, ExtFan2Speed = 3,
                               IndoorTemp = 4, OutdoorTemp = 5, DcVoltage = 6, CompressorSpeed = 7,
                               CompressorCurrent = 8, HeaterCurrent = 10, SelfCheck = 11, CondenserTemp = 13,
                               Humidity = 14, Firmware = 15, MotorModel = 25, MotorStatus = 26,
                               PressureFlags = 27, HighPressureConfig = 28, AdcChannel2 = 29,
                               EvaporatorTemp = 30, DcCurrent = 31, CoolCapacity = 32, DriveAlarmWord = 33,
                               PhaseU = 34, PhaseV = 35, PhaseW = 36, PhaseRms = 37, AdcChannel0 = 38,
                               AdcChannel1 = 39, DeviceRunTime = 40, IntFanRunTime = 42, ExtFanRunTime = 44,
                               CompressorRunTime = 46, CompressorOpenTimes = 48, HeaterRunTime = 50,
                               HeaterOpenTimes = 52, AccumulatedDcPower = 54, DcPower = 56;
}

inline constexpr std::string_view kFirmwareVersion = "KV20A-SIM 1.00";

// The register image that the Modbus side serves. Coils and inputs hold 0 or 1.
struct Image {
    std::array<std::uint8_t, kCoilCount> coils{};
    std::array<std::uint8_t, kInputCount> inputs{};
    std::array<std::uint16_t, kHoldingCount> holding{};
    std::array<std::uint16_t, kInputRegisterCount> inputRegisters{};
};

// Alarm inputs by the short names of the console's "alarm NAME on|off".
struct AlarmName {
    std::string_view name;
    std::uint16_t input;
};
const std::array<AlarmName, 22>& AlarmNames();

class Controller {
  public:
    explicit Controller(std::uint8_t address = 1, std::uint32_t seed = 1);

    Image& image() { return image_; }
    const Image& image() const { return image_; }

    // One second of the cabinet and the controller.
    void tick();

    // What a write of coils or holding registers sets off (from the line or the console): run/stop,
    // self-check, restore defaults. Call after the values are in the image.
    void written(Area area, std::uint16_t start, std::uint16_t count);

    void restoreDefaults();

    // Console: an input or input register pinned to a value keeps it whatever the model computes; a
    // holding register pinned to a value keeps it whatever is written to it, although every write
    // is acknowledged (a unit whose memory does not take a setting).
    void pin(Area area, std::uint16_t address, std::uint16_t value);
    void release(Area area, std::uint16_t address);
    void releaseAll();
    void setDoorOpen(bool open);
    void setSmoke(bool on);

    bool running() const { return image_.coils[coil::RunState] != 0; }
    bool compressorOn() const { return compressorOn_; }
    bool heaterOn() const { return heaterOn_; }
    double indoorTemp() const; // the temperature the controller acts on, holding 30 included
    double sensorTemp() const { return indoor_; }
    void setSensorTemp(double celsius) { indoor_ = celsius; }
    int selfCheckSecondsLeft() const { return selfCheckLeft_; }
    std::string status() const;

  private:
    double holdingTenths(std::uint16_t reg) const;
    int fanTarget(std::uint16_t base, double temperature, bool& on) const;
    void publish();
    void applyPins();
    void setInput(std::uint16_t address, bool on);
    void setPair(std::uint16_t reg, std::uint32_t value);
    void setTenths(std::uint16_t reg, double value);

    Image image_;
    std::uint8_t address_;
    std::mt19937 random_;

    std::array<std::optional<std::uint16_t>, kInputCount> pinnedInputs_{};
    std::array<std::optional<std::uint16_t>, kInputRegisterCount> pinnedRegisters_{};
    std::array<std::optional<std::uint16_t>, kHoldingCount> pinnedHolding_{};

    // The cabinet.
    long seconds_ = 0;
    double indoor_ = 32.0;
    double outdoor_ = 25.0;
    double condenser_ = 25.0;
    double evaporator_ = 30.0;
    double humidity_ = 55.0;
    double voltage_ = 53.5;
    bool doorOpen_ = false;
    bool smoke_ = false;

    // The unit.
    bool compressorOn_ = false;
    bool heaterOn_ = false;
    bool intFanOn_ = false;
    bool extFanOn_ = false;
    double compressorRpm_ = 0;
    double intFanRpm_ = 0;
    double extFanRpm_ = 0;
    double dcCurrent_ = 0;
    double heaterCurrent_ = 0;
    int selfCheckLeft_ = 0;

    // Counters.
    double deviceSeconds_ = 5234.0 * 3600;
    double intFanSeconds_ = 4870.0 * 3600;
    double extFanSeconds_ = 3112.0 * 3600;
    double compressorSeconds_ = 2046.0 * 3600;
    double heaterSeconds_ = 96.0 * 3600;
    std::uint32_t compressorStarts_ = 1834;
    std::uint32_t heaterStarts_ = 57;
    double energyTenthWh_ = 0;
};

} // namespace kelvane::sim
