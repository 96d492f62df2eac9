-- Version 3 to 4 of the file: each queue's count of changes that need not change its length, for the
-- screens that watch their queue.
CREATE TABLE cambios (
    vista VARCHAR(40) PRIMARY KEY,
    veces INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO cambios (vista, veces) VALUES ('ClientesPendientes', 0), ('ContratosPendientes', 0),
    ('PropiedadesPendientesServicio', 0), ('PropiedadesPendientesTasacion', 0), ('ConsultaContratosModificados', 0);

CREATE TRIGGER clientes_aviso_cambio AFTER UPDATE ON clientes
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE (vista = 'ClientesPendientes' AND (OLD.ClienteAceptado = 0 OR NEW.ClienteAceptado = 0))
       OR (vista = 'ContratosPendientes' AND (OLD.ClienteAceptado <> 0 OR NEW.ClienteAceptado <> 0)
           AND NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = NEW.NumeroCliente))
       OR (vista = 'ConsultaContratosModificados'
           AND EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = NEW.NumeroCliente AND ContratoModificado <> 0));
END;
CREATE TRIGGER clientes_aviso_baja AFTER DELETE ON clientes
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE vista = CASE WHEN OLD.ClienteAceptado = 0 THEN 'ClientesPendientes' ELSE 'ContratosPendientes' END;
END;
CREATE TRIGGER propiedades_aviso_cambio AFTER UPDATE ON propiedades
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE (vista = 'PropiedadesPendientesServicio' AND (OLD.Servicio <> '' OR NEW.Servicio <> ''))
       OR (vista = 'PropiedadesPendientesTasacion' AND (OLD.Tasacion IS NULL OR NEW.Tasacion IS NULL));
END;
CREATE TRIGGER propiedades_aviso_baja AFTER DELETE ON propiedades
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE (vista = 'PropiedadesPendientesServicio' AND OLD.Servicio <> '')
       OR (vista = 'PropiedadesPendientesTasacion' AND OLD.Tasacion IS NULL);
END;
CREATE TRIGGER contratos_aviso_cambio AFTER UPDATE ON contratos
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE (vista = 'ConsultaContratosModificados' AND (OLD.ContratoModificado <> 0 OR NEW.ContratoModificado <> 0))
       OR (vista = 'ContratosPendientes' AND NEW.NumeroCliente IS NOT OLD.NumeroCliente);
END;
CREATE TRIGGER contratos_aviso_baja AFTER DELETE ON contratos
BEGIN
    UPDATE cambios SET veces = veces + 1
    WHERE (vista = 'ConsultaContratosModificados' AND OLD.ContratoModificado <> 0)
       OR (vista = 'ContratosPendientes'
           AND NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = OLD.NumeroCliente));
END;
PRAGMA user_version = 4;
