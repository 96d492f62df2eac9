-- Version 3 to 4 on a server: the notices that tell the desks watching a queue that it changed. Run by
-- the schema's owner, inside the upgrade's transaction.
CREATE FUNCTION colas_avisar() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
    -- OLD is null on an insert and NEW on a delete: their columns read as null.
    IF TG_TABLE_NAME = 'clientes' THEN
        IF NOT OLD."ClienteAceptado" OR NOT NEW."ClienteAceptado" THEN
            PERFORM pg_notify('clientespendientes', '');
        END IF;
        IF (OLD."ClienteAceptado" OR NEW."ClienteAceptado") AND NOT EXISTS (
               SELECT 1 FROM "contratos" WHERE "NumeroCliente" = coalesce(NEW."NumeroCliente", OLD."NumeroCliente")) THEN
            PERFORM pg_notify('contratospendientes', '');
        END IF;
        IF TG_OP = 'UPDATE' AND EXISTS (SELECT 1 FROM "contratos"
                                        WHERE "NumeroCliente" = NEW."NumeroCliente" AND "ContratoModificado") THEN
            PERFORM pg_notify('consultacontratosmodificados', '');
        END IF;
    ELSIF TG_TABLE_NAME = 'propiedades' THEN
        IF OLD."Servicio" <> '' OR NEW."Servicio" <> '' THEN
            PERFORM pg_notify('propiedadespendientesservicio', '');
        END IF;
        IF (TG_OP <> 'INSERT' AND OLD."Tasacion" IS NULL) OR (TG_OP <> 'DELETE' AND NEW."Tasacion" IS NULL) THEN
            PERFORM pg_notify('propiedadespendientestasacion', '');
        END IF;
    ELSE
        IF OLD."ContratoModificado" OR NEW."ContratoModificado" THEN
            PERFORM pg_notify('consultacontratosmodificados', '');
        END IF;
        -- A contract added, deleted or moved takes its accepted client out of the waiting queue, or puts
        -- it back, when it is the client's only one.
        IF (TG_OP <> 'UPDATE' OR NEW."NumeroCliente" <> OLD."NumeroCliente") AND EXISTS (
               SELECT 1 FROM "clientes" c
               WHERE c."NumeroCliente" IN (OLD."NumeroCliente", NEW."NumeroCliente") AND c."ClienteAceptado"
                 AND NOT EXISTS (SELECT 1 FROM "contratos" k WHERE k."NumeroCliente" = c."NumeroCliente"
                                 AND k."NumeroContrato" <> coalesce(NEW."NumeroContrato", OLD."NumeroContrato"))) THEN
            PERFORM pg_notify('contratospendientes', '');
        END IF;
    END IF;
    RETURN NULL;
END $$;

CREATE TRIGGER clientes_aviso AFTER INSERT OR UPDATE OR DELETE ON "clientes" FOR EACH ROW
    EXECUTE FUNCTION colas_avisar();
CREATE TRIGGER propiedades_aviso AFTER INSERT OR UPDATE OR DELETE ON "propiedades" FOR EACH ROW
    EXECUTE FUNCTION colas_avisar();
CREATE TRIGGER contratos_aviso AFTER INSERT OR UPDATE OR DELETE ON "contratos" FOR EACH ROW
    EXECUTE FUNCTION colas_avisar();
REVOKE EXECUTE ON FUNCTION colas_avisar() FROM PUBLIC;

UPDATE "esquema" SET "version" = 4;
