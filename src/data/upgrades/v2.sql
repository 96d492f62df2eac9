-- Agency database bd1.mdb, version 2, the oldest kept: three tables, five queue views, and the rules every
-- writer meets (this program, the brezo-db tool and the sqlite3 shell alike). Every new file starts from
-- it and takes every later step after it (v3.sql ...), as an old one is upgraded.
--
-- Kinds of column, told by the declared type (the engine reads them back from it):
--   VARCHAR(n)  text of at most n characters (CHECK on length; blobs refused)
--   NUMERIC     a number, whole or with decimals; text that is not a number is refused
--   INTEGER PRIMARY KEY AUTOINCREMENT
--               the counter: given by the database on store, never reused, never changed
--   BOOLEAN     yes/no, 0 or 1; any non-zero number is stored as 1 (trigger), no value is refused
--   DATE        'YYYY-MM-DD' text, a real calendar day, no time of day
--
-- Links: propiedades.NumeroCliente and contratos.NumeroCliente must name an existing client.
-- Enforced by triggers rather than PRAGMA foreign_keys, which is off by default in every other
-- connection (the sqlite3 shell among them); a client that still has properties or contracts
-- cannot be deleted. The REFERENCES clauses document the links for tools (PRAGMA foreign_key_check).
--
-- The empty text is not a number: the database refuses it in NUMERIC columns. The engine turns the
-- empty text assigned to a number column that may stay empty (Edad, Tasacion, ContratoAsociado)
-- into no value before it reaches the database; the links are NOT NULL and keep refusing it.

PRAGMA application_id = 1112688952;  -- 'BR98'
PRAGMA user_version = 2;

CREATE TABLE clientes (
    NumeroCliente    INTEGER PRIMARY KEY AUTOINCREMENT CHECK (NumeroCliente > 0),
    ContratoAsociado NUMERIC CHECK (typeof(ContratoAsociado) IN ('integer', 'real', 'null')),
    TipoCliente      VARCHAR(10) CHECK (typeof(TipoCliente) IN ('text', 'null') AND length(TipoCliente) <= 10),
    ClienteAceptado  BOOLEAN NOT NULL DEFAULT 0 CHECK (typeof(ClienteAceptado) IN ('integer', 'real')),
    Nombre           VARCHAR(20) CHECK (typeof(Nombre) IN ('text', 'null') AND length(Nombre) <= 20),
    PrimerApellido   VARCHAR(20) CHECK (typeof(PrimerApellido) IN ('text', 'null') AND length(PrimerApellido) <= 20),
    SegundoApellido  VARCHAR(20) CHECK (typeof(SegundoApellido) IN ('text', 'null') AND length(SegundoApellido) <= 20),
    NIF              VARCHAR(9) CHECK (typeof(NIF) IN ('text', 'null') AND length(NIF) <= 9),
    Edad             NUMERIC CHECK (typeof(Edad) IN ('integer', 'real', 'null')),
    Telefono         VARCHAR(9) CHECK (typeof(Telefono) IN ('text', 'null') AND length(Telefono) <= 9),
    CodigoPostal     VARCHAR(5) CHECK (typeof(CodigoPostal) IN ('text', 'null') AND length(CodigoPostal) <= 5),
    Calle            VARCHAR(20) CHECK (typeof(Calle) IN ('text', 'null') AND length(Calle) <= 20),
    Numero           VARCHAR(5) CHECK (typeof(Numero) IN ('text', 'null') AND length(Numero) <= 5),
    Localidad        VARCHAR(20) CHECK (typeof(Localidad) IN ('text', 'null') AND length(Localidad) <= 20),
    Provincia        VARCHAR(20) CHECK (typeof(Provincia) IN ('text', 'null') AND length(Provincia) <= 20),
    Pais             VARCHAR(20) CHECK (typeof(Pais) IN ('text', 'null') AND length(Pais) <= 20)
);

CREATE TABLE propiedades (
    NumeroCliente    INTEGER NOT NULL REFERENCES clientes (NumeroCliente)
                     CHECK (typeof(NumeroCliente) = 'integer'),
    NumeroPropiedad  INTEGER PRIMARY KEY AUTOINCREMENT CHECK (NumeroPropiedad > 0),
    TipoPropiedad    VARCHAR(50) CHECK (typeof(TipoPropiedad) IN ('text', 'null') AND length(TipoPropiedad) <= 50),
    Tasacion         NUMERIC CHECK (typeof(Tasacion) IN ('integer', 'real', 'null')),
    Servicio         VARCHAR(50) CHECK (typeof(Servicio) IN ('text', 'null') AND length(Servicio) <= 50),
    Telefono         VARCHAR(9) CHECK (typeof(Telefono) IN ('text', 'null') AND length(Telefono) <= 9),
    CodigoPostal     VARCHAR(5) CHECK (typeof(CodigoPostal) IN ('text', 'null') AND length(CodigoPostal) <= 5),
    Calle            VARCHAR(20) CHECK (typeof(Calle) IN ('text', 'null') AND length(Calle) <= 20),
    Numero           VARCHAR(5) CHECK (typeof(Numero) IN ('text', 'null') AND length(Numero) <= 5),
    Localidad        VARCHAR(20) CHECK (typeof(Localidad) IN ('text', 'null') AND length(Localidad) <= 20),
    Provincia        VARCHAR(20) CHECK (typeof(Provincia) IN ('text', 'null') AND length(Provincia) <= 20),
    Pais             VARCHAR(20) CHECK (typeof(Pais) IN ('text', 'null') AND length(Pais) <= 20)
);

CREATE TABLE contratos (
    NumeroCliente      INTEGER NOT NULL REFERENCES clientes (NumeroCliente)
                       CHECK (typeof(NumeroCliente) = 'integer'),
    NumeroContrato     INTEGER PRIMARY KEY AUTOINCREMENT CHECK (NumeroContrato > 0),
    TipoContrato       VARCHAR(50) CHECK (typeof(TipoContrato) IN ('text', 'null') AND length(TipoContrato) <= 50),
    ContratoActivo     BOOLEAN NOT NULL DEFAULT 0 CHECK (typeof(ContratoActivo) IN ('integer', 'real')),
    ContratoCumplido   BOOLEAN NOT NULL DEFAULT 0 CHECK (typeof(ContratoCumplido) IN ('integer', 'real')),
    FechaAlta          DATE CHECK (FechaAlta IS NULL OR (typeof(FechaAlta) = 'text'
                           AND FechaAlta GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                           AND date(FechaAlta, '+0 days') IS FechaAlta)),
    FechaCumplimiento  DATE CHECK (FechaCumplimiento IS NULL OR (typeof(FechaCumplimiento) = 'text'
                           AND FechaCumplimiento GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'
                           AND date(FechaCumplimiento, '+0 days') IS FechaCumplimiento)),
    ContratoModificado BOOLEAN NOT NULL DEFAULT 0 CHECK (typeof(ContratoModificado) IN ('integer', 'real'))
);

-- Counters: the database gives them (an explicit value is refused, so none is ever reused) and they
-- never change. In a BEFORE INSERT trigger an automatic key reads as -1; an explicit -1 meets the
-- CHECK (> 0). Links: a property or contract must name an existing client, and a client that still has
-- properties or contracts stays. Each table has one trigger per event, as every trigger run costs.
CREATE TRIGGER clientes_alta BEFORE INSERT ON clientes
BEGIN
    SELECT RAISE(ABORT, 'NumeroCliente es un contador: lo asigna la base de datos') WHERE NEW.NumeroCliente <> -1;
END;
CREATE TRIGGER clientes_cambio BEFORE UPDATE OF NumeroCliente ON clientes
WHEN NEW.NumeroCliente IS NOT OLD.NumeroCliente
BEGIN SELECT RAISE(ABORT, 'NumeroCliente es un contador y no se puede cambiar'); END;
CREATE TRIGGER clientes_baja BEFORE DELETE ON clientes
BEGIN
    SELECT RAISE(ABORT, 'El cliente tiene propiedades y no se puede eliminar')
    WHERE EXISTS (SELECT 1 FROM propiedades WHERE NumeroCliente = OLD.NumeroCliente);
    SELECT RAISE(ABORT, 'El cliente tiene contratos y no se puede eliminar')
    WHERE EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = OLD.NumeroCliente);
END;

CREATE TRIGGER propiedades_alta BEFORE INSERT ON propiedades
BEGIN
    SELECT RAISE(ABORT, 'NumeroPropiedad es un contador: lo asigna la base de datos') WHERE NEW.NumeroPropiedad <> -1;
    SELECT RAISE(ABORT, 'No existe ningún cliente con ese NumeroCliente')
    WHERE NOT EXISTS (SELECT 1 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente);
END;
CREATE TRIGGER propiedades_cambio BEFORE UPDATE OF NumeroPropiedad, NumeroCliente ON propiedades
BEGIN
    SELECT RAISE(ABORT, 'NumeroPropiedad es un contador y no se puede cambiar')
    WHERE NEW.NumeroPropiedad IS NOT OLD.NumeroPropiedad;
    SELECT RAISE(ABORT, 'No existe ningún cliente con ese NumeroCliente')
    WHERE NOT EXISTS (SELECT 1 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente);
END;

CREATE TRIGGER contratos_alta BEFORE INSERT ON contratos
BEGIN
    SELECT RAISE(ABORT, 'NumeroContrato es un contador: lo asigna la base de datos') WHERE NEW.NumeroContrato <> -1;
    SELECT RAISE(ABORT, 'No existe ningún cliente con ese NumeroCliente')
    WHERE NOT EXISTS (SELECT 1 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente);
END;
CREATE TRIGGER contratos_cambio BEFORE UPDATE OF NumeroContrato, NumeroCliente ON contratos
BEGIN
    SELECT RAISE(ABORT, 'NumeroContrato es un contador y no se puede cambiar')
    WHERE NEW.NumeroContrato IS NOT OLD.NumeroContrato;
    SELECT RAISE(ABORT, 'No existe ningún cliente con ese NumeroCliente')
    WHERE NOT EXISTS (SELECT 1 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente);
END;

-- Yes/no: any non-zero number is yes, stored as 1.
CREATE TRIGGER clientes_si_no_alta AFTER INSERT ON clientes WHEN NEW.ClienteAceptado NOT IN (0, 1)
BEGIN UPDATE clientes SET ClienteAceptado = (ClienteAceptado <> 0) WHERE NumeroCliente = NEW.NumeroCliente; END;
CREATE TRIGGER clientes_si_no_cambio AFTER UPDATE OF ClienteAceptado ON clientes
WHEN NEW.ClienteAceptado NOT IN (0, 1)
BEGIN UPDATE clientes SET ClienteAceptado = (ClienteAceptado <> 0) WHERE NumeroCliente = NEW.NumeroCliente; END;

CREATE TRIGGER contratos_si_no_alta AFTER INSERT ON contratos
WHEN NEW.ContratoActivo NOT IN (0, 1) OR NEW.ContratoCumplido NOT IN (0, 1) OR NEW.ContratoModificado NOT IN (0, 1)
BEGIN
    UPDATE contratos SET ContratoActivo = (ContratoActivo <> 0), ContratoCumplido = (ContratoCumplido <> 0),
                         ContratoModificado = (ContratoModificado <> 0)
    WHERE NumeroContrato = NEW.NumeroContrato;
END;
CREATE TRIGGER contratos_si_no_cambio AFTER UPDATE OF ContratoActivo, ContratoCumplido, ContratoModificado ON contratos
WHEN NEW.ContratoActivo NOT IN (0, 1) OR NEW.ContratoCumplido NOT IN (0, 1) OR NEW.ContratoModificado NOT IN (0, 1)
BEGIN
    UPDATE contratos SET ContratoActivo = (ContratoActivo <> 0), ContratoCumplido = (ContratoCumplido <> 0),
                         ContratoModificado = (ContratoModificado <> 0)
    WHERE NumeroContrato = NEW.NumeroContrato;
END;

-- Rows of each queue, kept exact by the triggers below so that a screen learns its length without
-- counting a million-row queue. `brezo-db check` compares them with count(*) of each view.
CREATE TABLE recuentos (
    vista VARCHAR(40) PRIMARY KEY,
    filas INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO recuentos (vista, filas) VALUES ('ClientesPendientes', 0), ('ContratosPendientes', 0),
    ('PropiedadesPendientesServicio', 0), ('PropiedadesPendientesTasacion', 0), ('ConsultaContratosModificados', 0);

-- Each trigger applies its row's change to the queues whose WHERE it touches: a client is pending while
-- not accepted; an accepted client waits for a contract while it has none; a property waits while
-- Servicio holds text, or while Tasacion has no value; a contract is listed while marked modified.
CREATE TRIGGER clientes_recuento_alta AFTER INSERT ON clientes
BEGIN
    UPDATE recuentos SET filas = filas + 1
    WHERE vista = CASE WHEN NEW.ClienteAceptado = 0 THEN 'ClientesPendientes'
                       WHEN NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = NEW.NumeroCliente)
                       THEN 'ContratosPendientes' END;
END;
CREATE TRIGGER clientes_recuento_cambio AFTER UPDATE OF ClienteAceptado ON clientes
WHEN (NEW.ClienteAceptado = 0) <> (OLD.ClienteAceptado = 0)
BEGIN
    UPDATE recuentos SET filas = filas + CASE WHEN NEW.ClienteAceptado = 0 THEN 1 ELSE -1 END
    WHERE vista = 'ClientesPendientes';
    UPDATE recuentos SET filas = filas + CASE WHEN NEW.ClienteAceptado = 0 THEN -1 ELSE 1 END
    WHERE vista = 'ContratosPendientes'
      AND NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = NEW.NumeroCliente);
END;
CREATE TRIGGER clientes_recuento_baja AFTER DELETE ON clientes
BEGIN
    UPDATE recuentos SET filas = filas - 1
    WHERE vista = CASE WHEN OLD.ClienteAceptado = 0 THEN 'ClientesPendientes'
                       WHEN NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = OLD.NumeroCliente)
                       THEN 'ContratosPendientes' END;
END;

CREATE TRIGGER propiedades_recuento_alta AFTER INSERT ON propiedades
WHEN NEW.Servicio <> '' OR NEW.Tasacion IS NULL
BEGIN
    UPDATE recuentos SET filas = filas + 1
    WHERE (vista = 'PropiedadesPendientesServicio' AND NEW.Servicio <> '')
       OR (vista = 'PropiedadesPendientesTasacion' AND NEW.Tasacion IS NULL);
END;
CREATE TRIGGER propiedades_recuento_cambio AFTER UPDATE OF Servicio, Tasacion ON propiedades
WHEN coalesce(NEW.Servicio <> '', 0) <> coalesce(OLD.Servicio <> '', 0)
  OR (NEW.Tasacion IS NULL) <> (OLD.Tasacion IS NULL)
BEGIN
    UPDATE recuentos
    SET filas = filas + CASE vista
        WHEN 'PropiedadesPendientesServicio' THEN coalesce(NEW.Servicio <> '', 0) - coalesce(OLD.Servicio <> '', 0)
        ELSE (NEW.Tasacion IS NULL) - (OLD.Tasacion IS NULL) END
    WHERE vista IN ('PropiedadesPendientesServicio', 'PropiedadesPendientesTasacion');
END;
CREATE TRIGGER propiedades_recuento_baja AFTER DELETE ON propiedades
WHEN OLD.Servicio <> '' OR OLD.Tasacion IS NULL
BEGIN
    UPDATE recuentos SET filas = filas - 1
    WHERE (vista = 'PropiedadesPendientesServicio' AND OLD.Servicio <> '')
       OR (vista = 'PropiedadesPendientesTasacion' AND OLD.Tasacion IS NULL);
END;

-- A client's first contract takes an accepted client out of ContratosPendientes; its last one, moved
-- to another client or deleted, puts it back.
CREATE TRIGGER contratos_recuento_alta AFTER INSERT ON contratos
BEGIN
    UPDATE recuentos SET filas = filas + 1
    WHERE vista = 'ConsultaContratosModificados' AND NEW.ContratoModificado <> 0;
    UPDATE recuentos SET filas = filas - 1
    WHERE vista = 'ContratosPendientes'
      AND (SELECT ClienteAceptado <> 0 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente)
      AND NOT EXISTS (SELECT 1 FROM contratos
                      WHERE NumeroCliente = NEW.NumeroCliente AND NumeroContrato <> NEW.NumeroContrato);
END;
CREATE TRIGGER contratos_recuento_cambio AFTER UPDATE OF NumeroCliente, ContratoModificado ON contratos
WHEN NEW.NumeroCliente IS NOT OLD.NumeroCliente OR (NEW.ContratoModificado <> 0) <> (OLD.ContratoModificado <> 0)
BEGIN
    UPDATE recuentos SET filas = filas + (NEW.ContratoModificado <> 0) - (OLD.ContratoModificado <> 0)
    WHERE vista = 'ConsultaContratosModificados';
    UPDATE recuentos SET filas = filas + 1
    WHERE vista = 'ContratosPendientes' AND NEW.NumeroCliente IS NOT OLD.NumeroCliente
      AND (SELECT ClienteAceptado <> 0 FROM clientes WHERE NumeroCliente = OLD.NumeroCliente)
      AND NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = OLD.NumeroCliente);
    UPDATE recuentos SET filas = filas - 1
    WHERE vista = 'ContratosPendientes' AND NEW.NumeroCliente IS NOT OLD.NumeroCliente
      AND (SELECT ClienteAceptado <> 0 FROM clientes WHERE NumeroCliente = NEW.NumeroCliente)
      AND NOT EXISTS (SELECT 1 FROM contratos
                      WHERE NumeroCliente = NEW.NumeroCliente AND NumeroContrato <> NEW.NumeroContrato);
END;
CREATE TRIGGER contratos_recuento_baja AFTER DELETE ON contratos
BEGIN
    UPDATE recuentos SET filas = filas - 1
    WHERE vista = 'ConsultaContratosModificados' AND OLD.ContratoModificado <> 0;
    UPDATE recuentos SET filas = filas + 1
    WHERE vista = 'ContratosPendientes'
      AND (SELECT ClienteAceptado <> 0 FROM clientes WHERE NumeroCliente = OLD.NumeroCliente)
      AND NOT EXISTS (SELECT 1 FROM contratos WHERE NumeroCliente = OLD.NumeroCliente);
END;

-- Indexes: the links, and one partial index per queue so that each view reads only its own
-- entries, already in key order.
CREATE INDEX propiedades_por_cliente ON propiedades (NumeroCliente);
CREATE INDEX contratos_por_cliente ON contratos (NumeroCliente);
CREATE INDEX clientes_pendientes ON clientes (ClienteAceptado) WHERE ClienteAceptado = 0;
CREATE INDEX clientes_aceptados ON clientes (NumeroCliente) WHERE ClienteAceptado <> 0;
CREATE INDEX propiedades_pendientes_servicio ON propiedades (NumeroPropiedad) WHERE Servicio <> '';
CREATE INDEX propiedades_pendientes_tasacion ON propiedades (NumeroPropiedad) WHERE Tasacion IS NULL;
CREATE INDEX contratos_modificados ON contratos (NumeroCliente, NumeroContrato) WHERE ContratoModificado <> 0;

-- Queues.
-- A client waits for acceptance while ClienteAceptado is no.
CREATE VIEW ClientesPendientes AS
SELECT NumeroCliente, ContratoAsociado, TipoCliente, ClienteAceptado, Nombre, PrimerApellido,
       SegundoApellido, NIF, Edad, Telefono, CodigoPostal, Calle, Numero, Localidad, Provincia, Pais
FROM clientes
WHERE ClienteAceptado = 0;

-- An accepted client waits for a contract until contratos holds a row for it
-- (acceptance comes first, then the contract).
CREATE VIEW ContratosPendientes AS
SELECT NumeroCliente, ContratoAsociado, TipoCliente, ClienteAceptado, Nombre, PrimerApellido,
       SegundoApellido, NIF, Edad, Telefono, CodigoPostal, Calle, Numero, Localidad, Provincia, Pais
FROM clientes
WHERE ClienteAceptado <> 0
  AND NOT EXISTS (SELECT 1 FROM contratos WHERE contratos.NumeroCliente = clientes.NumeroCliente);

-- A service request is pending while Servicio holds text (not empty, not no value).
CREATE VIEW PropiedadesPendientesServicio AS
SELECT NumeroCliente, NumeroPropiedad, TipoPropiedad, Tasacion, Servicio, Telefono, CodigoPostal,
       Calle, Numero, Localidad, Provincia, Pais
FROM propiedades
WHERE Servicio <> '';

-- A property waits for its appraisal while Tasacion has no value; any stored number, 0 included,
-- is an appraisal.
CREATE VIEW PropiedadesPendientesTasacion AS
SELECT NumeroCliente, NumeroPropiedad, TipoPropiedad, Tasacion, Servicio, Telefono, CodigoPostal,
       Calle, Numero, Localidad, Provincia, Pais
FROM propiedades
WHERE Tasacion IS NULL;

-- Every contract marked as modified, with its client.
CREATE VIEW ConsultaContratosModificados AS
SELECT clientes.NumeroCliente AS "Clientes.NumeroCliente", clientes.ContratoAsociado AS ContratoAsociado,
       clientes.TipoCliente AS TipoCliente, clientes.ClienteAceptado AS ClienteAceptado,
       clientes.Nombre AS Nombre, clientes.PrimerApellido AS PrimerApellido,
       clientes.SegundoApellido AS SegundoApellido, clientes.NIF AS NIF, clientes.Edad AS Edad,
       clientes.Telefono AS Telefono, clientes.CodigoPostal AS CodigoPostal, clientes.Calle AS Calle,
       clientes.Numero AS Numero, clientes.Localidad AS Localidad, clientes.Provincia AS Provincia,
       clientes.Pais AS Pais,
       contratos.NumeroCliente AS "Contratos.NumeroCliente", contratos.NumeroContrato AS NumeroContrato,
       contratos.TipoContrato AS TipoContrato, contratos.ContratoActivo AS ContratoActivo,
       contratos.ContratoCumplido AS ContratoCumplido, contratos.FechaAlta AS FechaAlta,
       contratos.FechaCumplimiento AS FechaCumplimiento, contratos.ContratoModificado AS ContratoModificado
FROM contratos
JOIN clientes ON clientes.NumeroCliente = contratos.NumeroCliente
WHERE contratos.ContratoModificado <> 0;
