#!/usr/bin/env python3
"""Writes inverter_settings_golden.ini: the inverter settings file for a fixed value pattern.

The keys and comments are transcribed by hand, apart from the program's own key table, so the
golden file checks that table rather than repeating it. The GUI test fills the edited settings
with values() and saves them through the settings page.
"""

from pathlib import Path

TITLE = "НАСТРОЙКИ ПРИБОРА ТЛ-7150"

# Registers 0x3600..0x3636, in address order.
KEYS = [
    ("Control_Mode", "Настройки ИБП"),
    ("Autorestart_Mode", "Настройки перезапуска ИБП"),
    ("Safety_Status0_Shutdown", "Выбор аварий для выключения ИБП"),
    ("Safety_Status1_Shutdown", "Выбор аварий для выключения ИБП"),
    ("Safety_Status0_Log", "Выбор аварий для записи в журнал аварий"),
    ("Safety_Status1_Log", "Выбор аварий для записи в журнал аварий"),
    ("Multi_Mode", "Настройки параллельной работы ИБП"),
    ("Inverter_Voltage", "Напряжение на выходе инвертора"),
    ("Inverter_Frequency", "Частота напряжения на выходе инвертора"),
    ("Inverter_Short_Attempts_Number", "Количество перезапусков по КЗ на выходе"),
    ("Standby_Level", "Мощность нагрузки для перехода в спящий режим, 1%"),
    ("Standby_Period", "Время между перезапусками"),
    ("Softstart_Duration", "Продолжительность мягкого старта, 1мс"),
    ("Input_AC_Current_Limit", "Максимальный входной ток, 0,01А"),
    ("Input_AC_UV_Threshold", "Нижний порог входного напряжения для перехода на АБ, 0,01В"),
    ("Input_AC_UV_Recovery", "Нижний порог входного напряжения для перехода на сеть, 0,01В"),
    ("Input_AC_OV_Threshold", "Верхний порог входного напряжения для перехода на АБ, 0,01В"),
    ("Input_AC_OV_Recovery", "Верхний порог входного напряжения для перехода на сеть, 0,01В"),
    ("Input_AC_Threshold_Time", "Время переключения на АБ, 1мс"),
    ("Input_AC_Recovery_Time", "Время переключения на сеть, 1с"),
    ("Input_AC_Frequency_Low", "Минимальная входная частота, 0,01Гц"),
    ("Input_AC_Frequency_High", "Максимальная входная частота, 0,01Гц"),
    ("Input_AC_Frequency_Time", "Время установки аварии несоответствия входной частоты, 1с"),
    ("Charging_Current", "Ток заряда, 0,01А"),
    ("Charging_Current_Reduced", "Ток при заряде малым током, 0,01А"),
    ("Battery_Type", "Выбор типа батареи (активация встроенных настроек)"),
    ("Charge_Set", "Настройки заряда"),
    ("Floating_Voltage", "Буферное напряжение, 0,01В"),
    ("Absorption_Voltage", "Напряжение абсорбции, 0,01В"),
    ("Absorption_Current_End", "Ток окончания стадии абсорбции, 0.01А (если ноль, то окончание по времени)"),
    ("Absorption_Duration", "Длительность стадии абсорбции, 0.1ч"),
    ("Equalization_Voltage", "Напряжение стадии выравнивания, 0.01В"),
    ("Equalization_Current", "Ток стадии выравнивания, 0.01А"),
    ("Equalization_Current_End", "Ток окончания стадии выравнивания, 0.01А (если ноль, то окончание по времени)"),
    ("Equalization_Duration", "Длительность стадии выравнивания, 0.1ч"),
    ("Equalization_Period_Days", "Период между стадиями выравнивания, 1д"),
    ("Battery_Temperature_Compensation", "Температурная компенсация, мВ/С"),
    ("Battery_UV_Threshold_wo_Load", "Напряжение активации аварии по низкому напряжению АБ без нагрузки, 0,01В"),
    ("Battery_UV_Threshold_at_Full_Load", "Напряжение активации аварии по низкому напряжению АБ при полной нагрузке, 0,01В"),
    ("Battery_UV_Recovery", "Напряжение сброса аварии по низкому напряжению АБ, 0,01В"),
    ("Battery_UV_Time", "Время установления аварии по низкому напряжению АБ, 1с"),
    ("Battery_UV_Adaptive_Increment", "Напряжение инкремента при каждом отключении по низкому напряжению АБ, 0,01В (если ноль, то опция выключена)"),
    ("Battery_OV_Threshold", "Напряжение активации предупреждения аварии по высокому напряжению АБ, 0,01В"),
    ("Battery_OV_Recovery", "Напряжение сброса аварии по высокому напряжению АБ, 0,01В"),
    ("Battery_OV_Time", "Время установления аварии по высокому напряжению АБ, 1с"),
    ("Battery_UTC_Threshold", "Порог активации предупреждения заряда по низкой температуре АБ, 1С"),
    ("Battery_UTC_Recovery", "Порог сброса аварии заряда по низкой температуре АБ, 1С"),
    ("Battery_UTD_Threshold", "Порог активации предупреждения разряда по низкой температуре АБ, 1С"),
    ("Battery_UTD_Recovery", "Порог сброса аварии разряда по низкой температуре АБ, 1С"),
    ("Battery_OT_Threshold", "Порог активации предупреждения по высокой температуре АБ, 1С"),
    ("Battery_OT_Recovery", "Порог сброса аварии по высокой температуре АБ, 1С"),
    ("Battery_UT_OT_Time", "Время установления аварии по температуре АБ, 1с"),
    ("New_Cycle_Threshold", "Напряжение начала нового цикла заряда, 0,01В"),
    ("New_Cycle_Time", "Время, в течении которого напряжение АБ должно быть ниже New_Cycle_Threshold, 1с"),
    ("Buzzer_Mode", "Режим работы зуммера"),
]

BATTERY_UTC_THRESHOLD = 0x2D
BUZZER_MODE = 0x36


def values():
    result = [(i * 2654435761) % 65536 for i in range(len(KEYS))]
    result[BATTERY_UTC_THRESHOLD] = 65536 - 10  # -10 as its two's-complement pattern
    result[BUZZER_MODE] = 1
    return result


def main():
    assert len(KEYS) == 55
    assert len({key for key, _ in KEYS}) == 55
    lines = [TITLE]
    for (key, comment), value in zip(KEYS, values()):
        lines.append("%-48s%s%5u%8s%s" % (key, "=", value, "//", comment))
    data = "".join(line + "\r\n" for line in lines).encode("cp1251")
    Path(__file__).with_name("inverter_settings_golden.ini").write_bytes(data)


if __name__ == "__main__":
    main()
