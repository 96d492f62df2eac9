#pragma once
#include <QMetaType>

#include "data/queues.h"
#include "engine/records/record_source.h"

Q_DECLARE_METATYPE(engine::RecordSource)

// The five queues as the review screens list them (data::kQueues): each view in its order, its length
// kept in recuentos.
namespace testsupport::sources {

inline const engine::RecordSource kClientesPendientes = data::recordSource(data::kQueues[0]);
inline const engine::RecordSource kContratosPendientes = data::recordSource(data::kQueues[1]);
inline const engine::RecordSource kServicio = data::recordSource(data::kQueues[2]);
inline const engine::RecordSource kTasacion = data::recordSource(data::kQueues[3]);
inline const engine::RecordSource kModificados = data::recordSource(data::kQueues[4]);

} // namespace testsupport::sources
