#pragma once
// The PC's storage: physical disks with their health, partitions with their
// space, and bytes read and written per disk.
#include "plataforma/json.hpp"

namespace backend {

// {fisicos, particoes, io, admin, smartctl}. The disk query takes up to 40 s.
Json discos();

// Adds `tipo_txt` ("SSD NVMe", "SSD SATA", "HD" or "Disco " and the bus) and
// `saude_txt` ("Saudável", "Atenção", "Com defeito", the health text itself
// or "Desconhecida") to one disk record of Windows' storage management.
void rotular_disco(Json& disco);

}  // namespace backend
