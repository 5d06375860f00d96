#pragma once

#include <cstdint>

// The BMS stand-in's presets.
namespace veltrona::sim::bms_detail {

struct Preset {
    std::uint16_t address;  // a pair by its upper register
    std::int64_t value;     // in the register's raw units
};

inline constexpr Preset kPresets[] = {
    // Status block: what does not move.
    {0x0001, 100'000},     // DesignCapacity, 100 A*h
    {0x0002, 16},          // DesignCellNumber
    {0x0007, 0x00010203},  // FrwVersion
    {0x001D, 98'000},      // FullChargeCapacity
    {0x0023, 42},          // CycleCount
    // Mode block: A*h, cyclic, from the plus end, balancing by difference; every flag logged.
    {0x6803, 0},
    {0x6805, 0x000F'FFFF},
    // Operating settings (cell volts and pack amps, 3 decimals).
    {0x6C00, 3400},       // CfVoltage
    {0x6C01, 20},         // CfVoltageTolerance
    {0x6C02, 10},         // OvcfTime
    {0x6C05, 2000},       // CfCurrent
    {0x6C07, 500},        // CurrentTolerance
    {0x6C08, 10},         // OccfTime
    {0x6C09, 60},         // CfTime
    {0x6C0B, 200},        // CurrentDelta
    {0x6C0C, 2800},       // PrechVoltageTrh
    {0x6C0D, 3000},       // PrechVoltageRecovery
    {0x6C0F, 5000},       // PrechCurrent
    {0x6C10, 3550},       // ChargeVoltage
    {0x6C13, 50'000},     // ChargeCurrent
    {0x6C15, 1000},       // ChargeDisableCurrent
    {0x6C16, 15},         // BalanceDiffTrh
    {0x6C17, 5},          // BalanceDiffRecovery
    {0x6C18, 30},         // BalanceDiffTime
    {0x6C19, 3400},       // BalanceVoltageTrh
    {0x6C1A, 3350},       // BalanceVoltageRecovery
    {0x6C1D, 80},         // BalanceCurrent
    {0x6C1E, 600},        // ChargeCompletionTime
    {0x6C1F, 600},        // DischargeCompletionTime
    {0x6C20, 500},        // TransitionIdleCurrent
    {0x6C21, 30},         // TransitionIdleTime
    {0x6C22, -1000},      // TransitionDischargeCurrent
    {0x6C23, 1000},       // TransitionChargeCurrent
    {0x6C25, 100'000},    // DesignCapacity1Ah
    {0x6C27, 5'120'000},  // DesignCapacity1Wh
    {0x6C28, 16},         // DesignCellNumber
    {0x6C29, 10},         // RemainingCapacityAlarmPercent
    {0x6C2A, 95},         // MaxChargeCapacityAlarmPercent
    {0x6C2B, 50},         // LeakageCurrent
    {0x6C2C, 33'000},     // BalanceResistor
    // Protection settings: cell volts, degrees (the Utc and Utd levels in thousandths), pack
    // amps, delays in seconds.
    {0x7000, 3650},     // CovTrh
    {0x7001, 3450},     // CovRecovery
    {0x7002, 2},        // CovTime
    {0x7003, 2800},     // CuvTrh
    {0x7004, 3000},     // CuvRecovery
    {0x7005, 2},        // CuvTime
    {0x7006, 100},      // CovaTrh
    {0x7007, 50},       // CovaRecovery
    {0x7008, 10},       // CovaTime
    {0x7009, 100},      // CuvaTrh
    {0x700A, 50},       // CuvaRecovery
    {0x700B, 10},       // CuvaTime
    {0x700C, 55},       // CotTrh
    {0x700D, 50},       // CotRecovery
    {0x700E, 5},        // CotTime
    {0x700F, -20},      // CutTrh
    {0x7010, -15},      // CutRecovery
    {0x7011, 5},        // CutTime
    {0x7012, 8},        // CotaTrh
    {0x7013, 5},        // CotaRecovery
    {0x7014, 10},       // CotaTime
    {0x7015, 15},       // OtaaTrh
    {0x7016, 10},       // OtaaRecovery
    {0x7017, 30},       // OtaaTime
    {0x7018, 50},       // AotTrh
    {0x7019, 45},       // AotRecovery
    {0x701A, 10},       // AotTime
    {0x701B, 60},       // OtambTrh
    {0x701C, 55},       // OtambRecovery
    {0x701D, 10},       // OtambTime
    {0x701F, 100'000},  // OccTrh
    {0x7021, 80'000},   // OccRecovery
    {0x7022, 5},        // OccTime
    {0x7025, 150'000},  // OcdTrh
    {0x7027, 120'000},  // OcdRecovery
    {0x7028, 5},        // OcdTime
    {0x7029, 0},        // UtcTrh
    {0x702A, 2000},     // UtcRecovery
    {0x702B, 5},        // UtcTime
    {0x702C, -20'000},  // UtdTrh
    {0x702D, -15'000},  // UtdRecovery
    {0x702E, 5},        // UtdTime
    {0x702F, 10},       // DwdgTime
    {0x7030, 60},       // OtdsTime
    {0x7031, 100},      // DinTime
    // Link settings: address 3, 115200, 8N1.
    {0x6800, 3},
    {0x6801, 4},
    {0x6802, 0},
};

}  // namespace veltrona::sim::bms_detail
